package sample

import (
	"encoding/json"
	"net/http"
	"testing"
	"time"

	"loggingplugin/e2e/fakelog"
)

func sessionRequest(method, escapedPath, space, body string) fakelog.Request {
	h := http.Header{}
	h.Set("X-Auth-Project-Id", space)
	// A token whose claims name the user, as the host's tokens do.
	h.Set("X-Auth-Token", "eyJhbGciOiJSUzI1NiJ9.eyJ1c2VyX25hbWUiOiJkZXZAZXhhbXBsZS5jb20ifQ.c2ln")
	return fakelog.Request{Method: method, EscapedPath: escapedPath, Header: h, Body: []byte(body)}
}

func sessionList(t *testing.T, s *sessions, space string) []map[string]interface{} {
	t.Helper()
	reply := s.list(sessionRequest("GET", sessionsPath, space, ""))
	var answer struct{ SessionStatus []map[string]interface{} }
	if err := json.Unmarshal(reply.Body, &answer); err != nil || reply.Status != http.StatusOK {
		t.Fatalf("list: status %d, %v", reply.Status, err)
	}
	return answer.SessionStatus
}

func TestSessionsLiveFromCreateToDelete(t *testing.T) {
	now := time.Date(2017, 6, 15, 9, 30, 0, 0, time.UTC)
	s := &sessions{now: func() time.Time { return now }, bySpace: map[string][]map[string]interface{}{}}

	seeded := sessionList(t, s, "space-a")
	if len(seeded) == 0 {
		t.Fatal("a new space has no sessions")
	}
	again := &sessions{now: s.now, bySpace: map[string][]map[string]interface{}{}}
	if other := sessionList(t, again, "space-a"); other[0]["id"] != seeded[0]["id"] {
		t.Errorf("seeded ids differ between runs: %v, %v", other[0]["id"], seeded[0]["id"])
	}
	if other := sessionList(t, s, "space-b"); other[0]["id"] == seeded[0]["id"] {
		t.Errorf("two spaces share the session id %v", seeded[0]["id"])
	}

	reply := s.create(sessionRequest("POST", sessionsPath, "space-a", `{"AtAccountLevel":false,"End":"2017-06-10","Start":"2017-06-01","Type":"syslog"}`))
	var created map[string]interface{}
	if err := json.Unmarshal(reply.Body, &created); err != nil || reply.Status != http.StatusOK {
		t.Fatalf("create: status %d, %v", reply.Status, err)
	}
	if created["username"] != "dev@example.com" || created["start"] != "2017-06-01" || created["type"] != "syslog" {
		t.Errorf("created %v", created)
	}
	id := created["id"].(string)
	if n := len(sessionList(t, s, "space-a")); n != len(seeded)+1 {
		t.Errorf("%d sessions after create, want %d", n, len(seeded)+1)
	}

	path := sessionsPath + "/" + id
	if reply := s.show(sessionRequest("GET", path, "space-a", "")); reply.Status != http.StatusOK {
		t.Errorf("show of the new session: %d %s", reply.Status, reply.Body)
	}
	if reply := s.show(sessionRequest("GET", path, "space-b", "")); reply.Status != http.StatusNotFound {
		t.Errorf("show from another space: %d", reply.Status)
	}
	if reply := s.remove(sessionRequest("DELETE", path, "space-a", "")); reply.Status != http.StatusOK {
		t.Errorf("delete: %d %s", reply.Status, reply.Body)
	}
	if reply := s.remove(sessionRequest("DELETE", path, "space-a", "")); reply.Status != http.StatusNotFound {
		t.Errorf("second delete: %d", reply.Status)
	}
	if n := len(sessionList(t, s, "space-a")); n != len(seeded) {
		t.Errorf("%d sessions after delete, want %d", n, len(seeded))
	}
}

func TestSessionsRefuseBadFiltersAndForeignPaths(t *testing.T) {
	s := &sessions{now: time.Now, bySpace: map[string][]map[string]interface{}{}}
	for _, body := range []string{`{"Start":"yesterday"}`, `{"Start":"2017-06-10","End":"2017-06-01"}`, `{`} {
		if reply := s.create(sessionRequest("POST", sessionsPath, "space-a", body)); reply.Status != http.StatusBadRequest {
			t.Errorf("create with %s answered %d", body, reply.Status)
		}
	}
	id := sessionList(t, s, "space-a")[0]["id"].(string)
	// The id must be the whole last segment.
	for _, path := range []string{sessionsPath + "/" + id + "/x", sessionsPath + "/x%2F" + id} {
		if reply := s.show(sessionRequest("GET", path, "space-a", "")); reply.Status != http.StatusNotFound {
			t.Errorf("show %s answered %d", path, reply.Status)
		}
	}
}
