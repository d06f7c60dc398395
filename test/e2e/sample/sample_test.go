package sample

import (
	"encoding/json"
	"net/http"
	"testing"
	"time"

	"loggingplugin/e2e/fakelog"
)

func decode(t *testing.T, reply fakelog.Reply) []map[string]interface{} {
	t.Helper()
	if reply.Status != http.StatusOK {
		t.Fatalf("status %d: %s", reply.Status, reply.Body)
	}
	var answer struct{ LogStatus []map[string]interface{} }
	if err := json.Unmarshal(reply.Body, &answer); err != nil {
		t.Fatal(err)
	}
	return answer.LogStatus
}

func request(body, query string) fakelog.Request {
	h := http.Header{}
	h.Set("X-Auth-Project-Id", "space")
	return fakelog.Request{Method: "GET", Path: "/v1/logging/logs", RawQuery: query, Header: h, Body: []byte(body)}
}

func TestStatusCoversTheFilterDaysUpToToday(t *testing.T) {
	now := time.Date(2017, 6, 15, 0, 30, 0, 0, time.UTC)
	rows := decode(t, Status(request(`{"AtAccountLevel":false,"End":"2017-06-20","Start":"2017-06-02","Type":"*"}`, ""), now))
	if len(rows) != 14 || rows[0]["Date"] != "2017-06-02" || rows[13]["Date"] != "2017-06-15" {
		t.Fatalf("rows %v", rows)
	}
	if rows[13]["Searchable"] != true || rows[0]["Searchable"] != false {
		t.Errorf("recent days searchable, old ones not: %v, %v", rows[13], rows[0])
	}
	detail := decode(t, Status(request(`{"AtAccountLevel":false,"End":"2017-06-20","Start":"2017-06-02","Type":"*"}`, "listType=true"), now))
	if len(detail) <= len(rows) {
		t.Errorf("%d type rows for %d days", len(detail), len(rows))
	}
	account := decode(t, Status(request(`{"AtAccountLevel":true,"End":"2017-06-15","Start":"2017-06-15","Type":"syslog"}`, ""), now))
	space := decode(t, Status(request(`{"AtAccountLevel":false,"End":"2017-06-15","Start":"2017-06-15","Type":"syslog"}`, ""), now))
	if len(account) != 1 || len(space) != 1 || account[0]["Count"].(float64) <= space[0]["Count"].(float64) {
		t.Errorf("account %v, space %v", account, space)
	}
}

func TestStatusRefusesBadDatesAndEndsBeforeStart(t *testing.T) {
	now := time.Date(2017, 6, 15, 0, 30, 0, 0, time.UTC)
	if reply := Status(request(`{"Start":"yesterday","Type":"*"}`, ""), now); reply.Status != http.StatusBadRequest {
		t.Errorf("bad date answered %d", reply.Status)
	}
	if rows := decode(t, Status(request(`{"Start":"2017-06-10","End":"2017-06-01","Type":"*"}`, ""), now)); len(rows) != 0 {
		t.Errorf("reversed range gave %v", rows)
	}
}
