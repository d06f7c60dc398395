package sample

import (
	"crypto/rand"
	"crypto/sha256"
	"encoding/base64"
	"encoding/json"
	"fmt"
	"net/http"
	"net/url"
	"strings"
	"sync"
	"time"

	"loggingplugin/e2e/fakelog"
)

const sessionsPath = "/v1/logging/sessions"

// sessions is the service's session store. Every space starts with a few
// sessions whose ids depend only on the space, so that ids seen in one run
// of the simulator can be shown or deleted in the next one.
type sessions struct {
	now func() time.Time

	mu      sync.Mutex
	bySpace map[string][]map[string]interface{} // Guarded by mu.
}

// installSessions answers the session requests: create, list, show and
// delete.
func installSessions(svc *fakelog.Service, token string, now func() time.Time) {
	s := &sessions{now: now, bySpace: map[string][]map[string]interface{}{}}
	guard := func(h fakelog.Handler) fakelog.Handler {
		return func(r fakelog.Request) fakelog.Reply {
			if reply, ok := authorised(r, token); !ok {
				return reply
			}
			return h(r)
		}
	}
	svc.Handle("POST", sessionsPath, guard(s.create))
	svc.Handle("GET", sessionsPath, guard(s.list))
	svc.HandlePrefix("GET", sessionsPath+"/", guard(s.show))
	svc.HandlePrefix("DELETE", sessionsPath+"/", guard(s.remove))
}

func textReply(status int, text string) fakelog.Reply {
	return fakelog.Reply{Status: status, Header: map[string]string{"Content-Type": "text/plain; charset=utf-8"}, Body: []byte(text)}
}

func (s *sessions) create(r fakelog.Request) fakelog.Reply {
	var f filter
	if len(r.Body) > 0 {
		if err := json.Unmarshal(r.Body, &f); err != nil {
			return errorReply(http.StatusBadRequest, "filter is not valid JSON: "+err.Error())
		}
	}
	space := r.Header.Get("X-Auth-Project-Id")
	if space == "" {
		return errorReply(http.StatusBadRequest, "no space given")
	}
	today := s.now().UTC().Truncate(24 * time.Hour)
	start, end := today.AddDate(0, 0, -13).Format("2006-01-02"), today.Format("2006-01-02")
	for _, d := range []struct {
		text *string
		day  *string
		name string
	}{{f.Start, &start, "start"}, {f.End, &end, "end"}} {
		if d.text == nil {
			continue
		}
		if _, err := time.Parse("2006-01-02", *d.text); err != nil {
			return errorReply(http.StatusBadRequest, fmt.Sprintf("%s date %q is not YYYY-MM-DD", d.name, *d.text))
		}
		*d.day = *d.text
	}
	if start > end {
		return errorReply(http.StatusBadRequest, fmt.Sprintf("start date %s is after end date %s", start, end))
	}
	logType := f.Type
	if logType == "" {
		logType = "*"
	}
	when := s.now().UTC()
	session := record(newID(), space, userName(r), when, when, start, end, logType, f.AtAccountLevel)

	s.mu.Lock()
	defer s.mu.Unlock()
	s.bySpace[space] = append(s.seeded(space), session)
	return jsonReply(session)
}

func (s *sessions) list(r fakelog.Request) fakelog.Reply {
	space := r.Header.Get("X-Auth-Project-Id")
	s.mu.Lock()
	defer s.mu.Unlock()
	return jsonReply(map[string]interface{}{"SessionStatus": s.seeded(space)})
}

func (s *sessions) show(r fakelog.Request) fakelog.Reply {
	id, ok := sessionID(r)
	space := r.Header.Get("X-Auth-Project-Id")
	s.mu.Lock()
	defer s.mu.Unlock()
	for _, session := range s.seeded(space) {
		if ok && session["id"] == id {
			session["access-time"] = s.now().UTC().Format(time.RFC3339)
			return jsonReply(session)
		}
	}
	return textReply(http.StatusNotFound, fmt.Sprintf("session %q not found in space %s", id, space))
}

func (s *sessions) remove(r fakelog.Request) fakelog.Reply {
	id, ok := sessionID(r)
	space := r.Header.Get("X-Auth-Project-Id")
	s.mu.Lock()
	defer s.mu.Unlock()
	list := s.seeded(space)
	for i, session := range list {
		if ok && session["id"] == id {
			s.bySpace[space] = append(list[:i:i], list[i+1:]...)
			return textReply(http.StatusOK, fmt.Sprintf("session %s deleted", id))
		}
	}
	return textReply(http.StatusNotFound, fmt.Sprintf("session %q not found in space %s", id, space))
}

// seeded returns the sessions of `space`, making its first ones up on
// first use. Requires s.mu.
func (s *sessions) seeded(space string) []map[string]interface{} {
	if list, ok := s.bySpace[space]; ok {
		return list
	}
	now := s.now().UTC().Truncate(time.Minute)
	today := now.Truncate(24 * time.Hour)
	users := []string{"dev@example.com", "ops@example.com", "dev@example.com"}
	list := []map[string]interface{}{}
	for i, user := range users {
		created := now.Add(-time.Duration(26-9*i) * time.Hour)
		accessed := created.Add(time.Duration(17+i*5) * time.Minute)
		start := today.AddDate(0, 0, -13+3*i).Format("2006-01-02")
		end := today.AddDate(0, 0, -6+3*i).Format("2006-01-02")
		logType := []string{"*", "syslog", "AccessTrail"}[i]
		list = append(list, record(stableID(space, i), space, user, created, accessed, start, end, logType, i == 1))
	}
	s.bySpace[space] = list
	return list
}

func record(id, space, user string, created, accessed time.Time, start, end, logType string, account bool) map[string]interface{} {
	return map[string]interface{}{
		"id":            id,
		"space":         space,
		"username":      user,
		"create-time":   created.Format(time.RFC3339),
		"access-time":   accessed.Format(time.RFC3339),
		"start":         start,
		"end":           end,
		"type":          logType,
		"account-level": account,
	}
}

// sessionID is the one path segment after the sessions path, unescaped; a
// path with more segments names no session.
func sessionID(r fakelog.Request) (string, bool) {
	rest := strings.TrimPrefix(r.EscapedPath, sessionsPath+"/")
	if rest == r.EscapedPath || strings.Contains(rest, "/") {
		return "", false
	}
	id, err := url.PathUnescape(rest)
	return id, err == nil && id != ""
}

// formatID writes 16 bytes as a version 4 UUID.
func formatID(b []byte) string {
	b[6] = b[6]&0x0f | 0x40
	b[8] = b[8]&0x3f | 0x80
	return fmt.Sprintf("%x-%x-%x-%x-%x", b[0:4], b[4:6], b[6:8], b[8:10], b[10:16])
}

func stableID(space string, i int) string {
	sum := sha256.Sum256([]byte(fmt.Sprintf("session|%s|%d", space, i)))
	return formatID(sum[:16])
}

func newID() string {
	b := make([]byte, 16)
	rand.Read(b)
	return formatID(b)
}

// userName reads the user from the access token's claims, as the service
// would; a token it cannot read belongs to "unknown".
func userName(r fakelog.Request) string {
	parts := strings.Split(r.Header.Get("X-Auth-Token"), ".")
	if len(parts) == 3 {
		if payload, err := base64.RawURLEncoding.DecodeString(parts[1]); err == nil {
			var claims struct {
				UserName string `json:"user_name"`
			}
			if json.Unmarshal(payload, &claims) == nil && claims.UserName != "" {
				return claims.UserName
			}
		}
	}
	return "unknown"
}
