package sample

import (
	"net/http"
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakelog"
)

func discardRequest(body string) fakelog.Request {
	h := http.Header{}
	h.Set("X-Auth-Project-Id", "space")
	return fakelog.Request{Method: "POST", Path: "/v1/logging/logs/discard", Header: h, Body: []byte(body)}
}

func TestDiscardAnswersPerTypeOfTheFilter(t *testing.T) {
	now := time.Date(2017, 6, 15, 0, 30, 0, 0, time.UTC)
	all := decode(t, Discard(discardRequest(`{"Start":"2017-06-02","End":"2017-06-15","Type":"*"}`), now))
	if len(all) != len(Types) {
		t.Fatalf("items %v, want one per type", all)
	}
	one := decode(t, Discard(discardRequest(`{"Start":"2017-06-02","End":"2017-06-15","Type":"syslog","AtAccountLevel":true}`), now))
	if len(one) != 1 || one[0]["Type"] != "syslog" || one[0]["Alias"] != "account/syslog" ||
		!strings.HasSuffix(one[0]["Message"].(string), " logs of 14 days") {
		t.Errorf("items %v", one)
	}
	for _, body := range []string{`{"Start":"0001-01-01","End":"2017-06-15"}`, `{"End":"2017-06-15"}`, `not json`} {
		if reply := Discard(discardRequest(body), now); reply.Status != http.StatusBadRequest {
			t.Errorf("%s answered %d", body, reply.Status)
		}
	}
}

func TestLoggingTokenIsStablePerSpace(t *testing.T) {
	a, b := LoggingToken(discardRequest("")), LoggingToken(discardRequest(""))
	if a.Status != http.StatusOK || string(a.Body) != string(b.Body) || !strings.Contains(string(a.Body), `"logging_token":"lt1.`) {
		t.Errorf("answers %s and %s", a.Body, b.Body)
	}
	if reply := LoggingToken(fakelog.Request{Header: http.Header{}}); reply.Status != http.StatusBadRequest {
		t.Errorf("no space answered %d", reply.Status)
	}
}
