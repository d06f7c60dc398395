package sample

import (
	"encoding/json"
	"net/http"
	"testing"
	"time"

	"loggingplugin/e2e/fakelog"
)

func TestPreviewAndDeleteCountWhatStatusShows(t *testing.T) {
	now := time.Date(2017, 6, 15, 0, 30, 0, 0, time.UTC)
	filter := `{"AtAccountLevel":true,"End":"2017-06-15","RestoreJobs":"","Start":"2017-06-10","Type":"syslog"}`
	rows := decode(t, Status(request(filter, ""), now))
	want := 0
	for _, row := range rows {
		want += int(row["Count"].(float64))
	}
	var preview struct {
		Days   int `json:"days"`
		Count  int `json:"log_count"`
		Spaces string
	}
	reply := Preview(request(filter, ""), now)
	if err := json.Unmarshal(reply.Body, &preview); err != nil || reply.Status != http.StatusOK {
		t.Fatalf("status %d, %s: %v", reply.Status, reply.Body, err)
	}
	if preview.Count != want || preview.Days != 6 || preview.Spaces != "space, "+otherSpaces[0]+", "+otherSpaces[1] {
		t.Errorf("preview %+v, want %d logs of 6 days in three spaces", preview, want)
	}
	if reply := Delete(request(`{"Start":"someday"}`, ""), now); reply.Status != http.StatusBadRequest {
		t.Errorf("deleting with a bad date answered %d", reply.Status)
	}
}

func TestRetentionIsSetWithinItsRange(t *testing.T) {
	put := func(body string) fakelog.Request {
		r := request(body, "")
		r.Method = "PUT"
		return r
	}
	now := time.Now()
	for _, body := range []string{`{"AtAccountLevel":false,"Retention":0}`, `{"AtAccountLevel":false,"Retention":3651}`, `{"AtAccountLevel":false}`, `{`} {
		if reply := Retention(put(body), now); reply.Status != http.StatusBadRequest {
			t.Errorf("%s answered %d", body, reply.Status)
		}
	}
	rows := decode(t, Retention(put(`{"AtAccountLevel":true,"Retention":7}`), now))
	if len(rows) != 3 || rows[0]["retention"] != 7.0 || rows[2]["retention"] != 7.0 {
		t.Errorf("account-wide setting gave %v", rows)
	}
	rows = decode(t, Retention(request(`{"AtAccountLevel":false}`, ""), now))
	if len(rows) != 1 || rows[0]["SpaceId"] != "space" || rows[0]["retention"] != 30.0 {
		t.Errorf("reading gave %v", rows)
	}
}

func TestRestoreNeedsASession(t *testing.T) {
	if reply := Restore(request("", ""), time.Now()); reply.Status != http.StatusBadRequest {
		t.Errorf("restore without session answered %d", reply.Status)
	}
}
