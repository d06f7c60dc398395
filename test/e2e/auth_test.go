package e2e

import (
	"fmt"
	"net/http"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const authLoggingToken = "lt-7f3a9c2e.b64url-token"

// authTable is the table auth prints for `loggingToken`, `org` and `space`.
func authTable(loggingToken, org, space string) string {
	rows := [][2]string{
		{"Access Token", "$(cf oauth-token|cut -d' ' -f2)"},
		{"Logging Token", loggingToken},
		{"Organization Id", org},
		{"Space Id", space},
	}
	width := len("$(cf oauth-token|cut -d' ' -f2)")
	for _, r := range rows {
		if len(r[1]) > width {
			width = len(r[1])
		}
	}
	const nameWidth = len("Organization Id")
	rule := "+" + strings.Repeat("-", nameWidth+2) + "+" + strings.Repeat("-", width+2) + "+\n"
	centre := func(text string, w int) string {
		left := (w - len(text)) / 2
		return strings.Repeat(" ", left) + text + strings.Repeat(" ", w-len(text)-left)
	}
	text := rule + "| " + centre("NAME", nameWidth) + " | " + centre("VALUE", width) + " |\n" + rule
	for _, r := range rows {
		text += fmt.Sprintf("| %-*s | %-*s |\n", nameWidth, r[0], width, r[1])
	}
	return text + rule
}

// authCalls are the host calls of one auth run: space, endpoint and token
// for the client, then the organisation.
var authCalls = calls(versionCheck, spaceCheck,
	call{"GetCurrentSpace", ""}, call{"HasAPIEndpoint", ""}, call{"ApiEndpoint", ""},
	call{"AccessToken", ""}, call{"GetCurrentOrg", ""})

func TestAuthShowsTheLoggingTokenAndIds(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("POST", "/login", fakelog.JSON(`{"logging_token":"`+authLoggingToken+`","expires_in":3600}`))
	got := w.run("logging", "auth")
	expectResult(t, got, fakecf.Result{Stdout: authTable(authLoggingToken, orgGuid, spaceGuid)})
	expectCalls(t, w.host, authCalls)

	reqs := w.svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	r := reqs[0]
	if r.Method != "POST" || r.Path != "/login" || r.RawQuery != "" || len(r.Body) != 0 || r.ContentLength != 0 {
		t.Errorf("request %s %s?%s with %d bytes (length %d), want POST /login without body", r.Method, r.Path, r.RawQuery, len(r.Body), r.ContentLength)
	}
	expectHeader(t, r, "X-Auth-Token", bareToken)
	expectHeader(t, r, "X-Auth-Project-Id", spaceGuid)
	expectHeader(t, r, "Content-Type", "application/json")
	if v, ok := r.Header["Authorization"]; ok {
		t.Errorf("Authorization header %q sent, want none", v)
	}
	if want := fmt.Sprintf("logging.localhost:%d", w.svc.Port()); r.Host != want {
		t.Errorf("request for host %s, want %s", r.Host, want)
	}
}

func TestAuthNeverWrapsTheValueColumn(t *testing.T) {
	w := newWorld(t)
	long := strings.Repeat("0123456789", 60)
	w.svc.Reply("POST", "/login", fakelog.JSON(`{"logging_token":"`+long+`"}`))
	got := w.run("logging", "auth")
	expectResult(t, got, fakecf.Result{Stdout: authTable(long, orgGuid, spaceGuid)})
	if !strings.Contains(got.Stdout, "| Logging Token   | "+long+" |\n") {
		t.Errorf("the 600-character token is not on one line:\n%s", got.Stdout)
	}
}

// A case-insensitive member name still counts; other members are ignored.
func TestAuthReadsTheTokenMemberIgnoringCase(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("POST", "/login", fakelog.JSON(`{"Logging_Token":"folded","token":"other"}`))
	expectResult(t, w.run("logging", "auth"), fakecf.Result{Stdout: authTable("folded", orgGuid, spaceGuid)})
}

// Whatever keeps the logging token from the user, the table is printed
// with that row empty, then one line says why, and the status is 1.
func TestAuthFailuresLeaveTheLoggingTokenEmpty(t *testing.T) {
	cases := []struct {
		name  string
		reply fakelog.Reply
		why   string
	}{
		{"refused", fakelog.Reply{Status: http.StatusUnauthorized, Body: []byte(`{"logging_token":"x"}`)}, "Unauthorized"},
		{"server error", fakelog.Reply{Status: http.StatusInternalServerError, Body: []byte("boom")}, "Internal Server Error"},
		{"created is no success", fakelog.Reply{Status: http.StatusCreated, Body: []byte(`{"logging_token":"x"}`)}, "Created"},
		{"not JSON", fakelog.JSON(`<html>token</html>`), "invalid character '<' looking for beginning of value"},
		{"token of another kind", fakelog.JSON(`{"logging_token":12}`), "json: cannot unmarshal number into Go value of type string"},
		{"no token member", fakelog.JSON(`{"token":"x"}`), "the answer holds no logging token"},
		{"empty answer", fakelog.JSON(``), "unexpected end of JSON input"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("POST", "/login", c.reply)
			expectResult(t, w.run("logging", "auth"), noToken(c.why))
			if n := len(w.svc.Requests()); n != 1 {
				t.Errorf("%d requests, want 1", n)
			}
		})
	}
}

func TestAuthWithoutServiceOrTarget(t *testing.T) {
	t.Run("service unreachable", func(t *testing.T) {
		w := newWorld(t)
		port := w.targetNowhere()
		expectNoToken(t, w.run("logging", "auth"), authTable("", orgGuid, spaceGuid), fmt.Sprint(port))
	})
	t.Run("no endpoint", func(t *testing.T) {
		w := newWorld(t)
		w.configure(func(config *fakecf.Config) {
			config.HasAPIEndpoint = fakecf.BoolAnswer{Value: false}
		})
		expectNoToken(t, w.run("logging", "auth"), authTable("", orgGuid, spaceGuid), "")
		expectNoRequests(t, w.svc)
	})
	t.Run("host answers nothing", func(t *testing.T) {
		w := newWorld(t)
		w.configure(func(config *fakecf.Config) {
			config.HasAPIEndpoint = fakecf.BoolAnswer{Value: false}
			config.GetCurrentOrg.Err = "no org targeted"
			config.GetCurrentSpace.Err = "no space targeted"
			config.AccessToken.Err = "not logged in"
		})
		expectNoToken(t, w.run("logging", "auth"), authTable("", "", ""), "")
		expectNoRequests(t, w.svc)
	})
}

// expectNoToken checks a run that could not get a token: the table, then
// one line saying why (naming `names` when given), status 1.
func expectNoToken(t *testing.T, got fakecf.Result, table, names string) {
	t.Helper()
	if got.ExitCode != 1 || got.Stdout != table || !strings.HasPrefix(got.Stderr, "could not get a logging token: ") ||
		!strings.HasSuffix(got.Stderr, "\n") || strings.Count(got.Stderr, "\n") != 1 || !strings.Contains(got.Stderr, names) {
		t.Errorf("got %+v; want the table, then why (naming %q), status 1", got, names)
	}
}

// The ids come from the environment when it names them, unchanged.
func TestAuthTargetFromTheEnvironment(t *testing.T) {
	w := newWorld(t)
	w.vars["LOGGING_ORG"] = "org-from-env"
	w.vars["LOGGING_SPACE"] = "space-from-env"
	w.vars["LOGGING_TOKEN"] = "bearer env-token"
	w.vars["LOGGING_ENDPOINT"] = w.svc.URL("127.0.0.1") + "/"
	w.svc.Reply("POST", "/login", fakelog.JSON(`{"logging_token":"t1"}`))
	expectResult(t, w.run("logging", "auth"), fakecf.Result{Stdout: authTable("t1", "org-from-env", "space-from-env")})
	expectCalls(t, w.host, calls(versionCheck, spaceCheck))
	reqs := w.svc.Requests()
	// One slash at the seam, however the endpoint ends.
	if len(reqs) != 1 || reqs[0].Path != "/login" {
		t.Fatalf("requests %v, want one for /login", reqs)
	}
	expectHeader(t, reqs[0], "X-Auth-Token", "env-token")
	expectHeader(t, reqs[0], "X-Auth-Project-Id", "space-from-env")
}

// With debugging on, the client dumps the request as it builds it, traces
// the exchange, dumps the reply and ends with the outcome; the access token
// shows nowhere.
func TestAuthDebugOutput(t *testing.T) {
	answer := `{"logging_token":"` + authLoggingToken + `"}`
	cases := []struct {
		name    string
		reply   fakelog.Reply
		token   string
		status  string
		outcome string
		why     string
	}{
		{"success", fakelog.JSON(answer), authLoggingToken, "200 OK", "<nil>", ""},
		{"refused", fakelog.Reply{Status: http.StatusForbidden, Header: map[string]string{"Content-Type": "text/plain"}, Body: []byte("denied")},
			"", "403 Forbidden", "403 Forbidden", "Forbidden"},
		{"not JSON", fakelog.JSON(`oops`), "", "200 OK", "invalid character 'o' looking for beginning of value",
			"invalid character 'o' looking for beginning of value"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LOGGING_DEBUG"] = "1"
			w.svc.Reply("POST", "/login", c.reply)
			got := w.run("logging", "auth")
			wantStatus := 0
			if c.why != "" {
				wantStatus = 1
				told := "could not get a logging token: " + c.why + "\n"
				if !strings.HasSuffix(got.Stderr, told) {
					t.Errorf("stderr does not end with %q", told)
				}
				got.Stderr = strings.TrimSuffix(got.Stderr, told)
			}
			if got.ExitCode != wantStatus || got.Stdout != authTable(c.token, orgGuid, spaceGuid) {
				t.Errorf("exit status %d, stdout\n%s", got.ExitCode, got.Stdout)
			}
			expectNoSecret(t, "stderr", got.Stderr)
			expectNoSecret(t, "stdout", got.Stdout)
			target := fmt.Sprintf("logging.localhost:%d", w.svc.Port())
			expectClientTrace(t, got.Stderr, target, func(exchange string) string {
				return clientRequestDump(target, "POST", "/login", spaceGuid, "") +
					exchange +
					clientResponseDump(c.status, c.reply.Header["Content-Type"], string(c.reply.Body)) +
					"err = " + c.outcome + "\n"
			})
		})
	}
}

// Debugging is the client's own switch, read by the same rule.
func TestAuthDebugSwitch(t *testing.T) {
	for _, value := range []string{"true", "1", "yes", "TRUE", "0", ""} {
		t.Run("LOGGING_DEBUG="+value, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LOGGING_DEBUG"] = value
			w.svc.Reply("POST", "/login", fakelog.JSON(`{"logging_token":"x"}`))
			got := w.run("logging", "auth")
			on := value == "true" || value == "1"
			if traced := strings.Contains(got.Stderr, "] Starting DumpRequest\n"); traced != on {
				t.Errorf("traced %v, want %v; stderr %q", traced, on, got.Stderr)
			}
			if !on && got.Stderr != "" {
				t.Errorf("stderr %q, want nothing", got.Stderr)
			}
		})
	}
}
