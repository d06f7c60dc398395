package e2e

import (
	"fmt"
	"net/http"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const discardPath = "/v1/logging/logs/discard"

// Two items; the second lacks "Message", the first has a member the table
// leaves out.
var discardReply = fakelog.JSON(`{"LogStatus":[` +
	`{"Alias":"app-1","Type":"syslog","Status":"discarded","Message":"12 files","Extra":"x"},` +
	`{"Alias":"app-2","Type":"audit","Status":"failed"}]}`)

const discardTable = `+-------+--------+-----------+----------+
| ALIAS |  TYPE  |  STATUS   | MESSAGE  |
+-------+--------+-----------+----------+
| app-1 | syslog | discarded | 12 files |
| app-2 | audit  | failed    |          |
+-------+--------+-----------+----------+
`

// discardBody is the typed filter of the default flags of a run on the
// days of `dates`.
func discardBody(dates [2]string) string {
	return fmt.Sprintf(`{"Start":%q,"End":%q,"Type":"*"}`, dates[0], dates[1])
}

// expectDiscardRequest checks the one request of a discard run: a POST of
// `body` (or one of `bodies`) with the client's headers.
func expectDiscardRequest(t *testing.T, svc *fakelog.Service, space string, bodies ...string) {
	t.Helper()
	reqs := svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	r := reqs[0]
	if r.Method != "POST" || r.Path != discardPath || r.RawQuery != "" {
		t.Errorf("request %s %s?%s, want POST %s", r.Method, r.Path, r.RawQuery, discardPath)
	}
	matched := false
	for _, body := range bodies {
		matched = matched || string(r.Body) == body
	}
	if !matched {
		t.Errorf("body\n got: %s\nwant: %s", r.Body, bodies[0])
	}
	if r.ContentLength != int64(len(r.Body)) || len(r.TransferEncoding) != 0 {
		t.Errorf("Content-Length %d and Transfer-Encoding %v, want %d and none", r.ContentLength, r.TransferEncoding, len(r.Body))
	}
	expectHeader(t, r, "X-Auth-Token", bareToken)
	expectHeader(t, r, "X-Auth-Project-Id", space)
	expectHeader(t, r, "Content-Type", "application/json")
}

func TestDiscardSendsTheDefaultFilterAndShowsTheItems(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("POST", discardPath, discardReply)
	var got fakecf.Result
	before, after := clockWindow(func() { got = w.run("logging", "discard") })
	expectResult(t, got, fakecf.Result{Stdout: discardTable})
	expectDiscardRequest(t, w.svc, spaceGuid, discardBody(before), discardBody(after))
	// Endpoint, space, then token, in the command's own order.
	expectCalls(t, w.host, calls(versionCheck, spaceCheck, call{"HasAPIEndpoint", ""}, call{"ApiEndpoint", ""},
		call{"GetCurrentSpace", ""}, call{"AccessToken", ""}))
}

func TestDiscardSendsTheFilterOfItsFlags(t *testing.T) {
	cases := []struct {
		name  string
		flags []string
		body  string // START and END stand for the default dates
	}{
		{"account level", []string{"-a"}, `{"Start":"START","End":"END","Type":"*","AtAccountLevel":true}`},
		{"all flags", []string{"-s", "2016-02-29", "-e", "2016-03-01", "-t", "syslog", "--at-account-level"},
			`{"Start":"2016-02-29","End":"2016-03-01","Type":"syslog","AtAccountLevel":true}`},
		{"empty type", []string{"-t", ""}, `{"Start":"START","End":"END"}`},
		{"type escaped", []string{"--type", `a<b>&"c"`}, `{"Start":"START","End":"END","Type":"a\u003cb\u003e\u0026\"c\""}`},
		{"account level off", []string{"-a=false"}, `{"Start":"START","End":"END","Type":"*"}`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("POST", discardPath, discardReply)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run(append([]string{"logging", "discard"}, c.flags...)...) })
			expectResult(t, got, fakecf.Result{Stdout: discardTable})
			dated := func(d [2]string) string {
				return strings.NewReplacer("START", d[0], "END", d[1]).Replace(c.body)
			}
			expectDiscardRequest(t, w.svc, spaceGuid, dated(before), dated(after))
		})
	}
}

// An answer without items shows nothing at all and is no failure.
func TestDiscardWithoutItemsPrintsNothing(t *testing.T) {
	for _, body := range []string{`{"LogStatus":[]}`, `{}`, `{"LogStatus":null,"Other":[]}`, `null`} {
		t.Run(body, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("POST", discardPath, fakelog.JSON(body))
			expectResult(t, w.run("logging", "discard"), fakecf.Result{})
		})
	}
}

// Every failure is one line on stderr and status 1, with nothing on stdout.
func TestDiscardFailuresAreErrorLists(t *testing.T) {
	cases := []struct {
		name  string
		reply fakelog.Reply
		want  string
	}{
		{"no content is no success", fakelog.Reply{Status: http.StatusNoContent}, "204 No Content"},
		{"created is no success", fakelog.Reply{Status: http.StatusCreated, Body: discardReply.Body}, "201 Created"},
		{"refused", fakelog.Reply{Status: http.StatusForbidden, Body: []byte("denied")}, "403 Forbidden"},
		{"server error", fakelog.Reply{Status: http.StatusInternalServerError, Body: []byte("boom")}, "500 Internal Server Error"},
		{"not JSON", fakelog.JSON(`<html>`), "invalid character '<' looking for beginning of value"},
		{"empty answer", fakelog.JSON(``), "unexpected end of JSON input"},
		{"items of another kind", fakelog.JSON(`{"LogStatus":"done"}`),
			"json: cannot unmarshal string into Go value of type []map[string]interface {}"},
		{"not an object", fakelog.JSON(`[{"Alias":"a"}]`),
			"json: cannot unmarshal array into Go value of type map[string][]map[string]interface {}"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("POST", discardPath, c.reply)
			expectResult(t, w.run("logging", "discard"), fakecf.Result{Stderr: c.want + "\n", ExitCode: 1})
			if n := len(w.svc.Requests()); n != 1 {
				t.Errorf("%d requests, want 1", n)
			}
		})
	}
}

func TestDiscardTransportErrors(t *testing.T) {
	t.Run("service unreachable", func(t *testing.T) {
		w := newWorld(t)
		port := w.targetNowhere()
		got := w.run("logging", "discard")
		prefix := fmt.Sprintf(`Post "https://logging.localhost:%d%s": `, port, discardPath)
		if got.ExitCode != 1 || got.Stdout != "" || !strings.HasPrefix(got.Stderr, prefix) ||
			!strings.HasSuffix(got.Stderr, "\n") || strings.Count(got.Stderr, "\n") != 1 {
			t.Errorf("got %+v; want one line starting %q and exit status 1", got, prefix)
		}
	})
	t.Run("no endpoint", func(t *testing.T) {
		w := newWorld(t)
		w.configure(func(config *fakecf.Config) {
			config.HasAPIEndpoint = fakecf.BoolAnswer{Value: false}
		})
		expectResult(t, w.run("logging", "discard"),
			fakecf.Result{Stderr: `Post "/v1/logging/logs/discard": unsupported protocol scheme ""` + "\n", ExitCode: 1})
		expectNoRequests(t, w.svc)
	})
	t.Run("untrusted certificate", func(t *testing.T) {
		w := newWorld(t)
		delete(w.vars, "SSL_CERT_FILE")
		w.svc.Reply("POST", discardPath, discardReply)
		got := w.run("logging", "discard")
		if got.ExitCode != 1 || got.Stdout != "" || !strings.Contains(strings.ToLower(got.Stderr), "certificate") {
			t.Errorf("got %+v; want a certificate error and exit status 1", got)
		}
		expectNoRequests(t, w.svc)
	})
}

// The endpoint and the path meet at exactly one slash.
func TestDiscardJoinsEndpointAndPathWithOneSlash(t *testing.T) {
	w := newWorld(t)
	w.vars["LOGGING_ENDPOINT"] = w.svc.URL("127.0.0.1") + "/"
	w.svc.Reply("POST", discardPath, discardReply)
	expectResult(t, w.run("logging", "discard"), fakecf.Result{Stdout: discardTable})
	if reqs := w.svc.Requests(); len(reqs) != 1 || reqs[0].Path != discardPath {
		t.Errorf("requests %v, want one for %s", reqs, discardPath)
	}
}

func TestDiscardDebugOutput(t *testing.T) {
	cases := []struct {
		name    string
		reply   fakelog.Reply
		stdout  string
		stderr  string
		outcome string
		status  string
	}{
		{"success", discardReply, discardTable, "", "<nil>", "200 OK"},
		{"no content", fakelog.Reply{Status: http.StatusNoContent, Header: map[string]string{"Content-Type": "application/json"}},
			"", "204 No Content\n", "204 No Content", "204 No Content"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LOGGING_DEBUG"] = "1"
			w.svc.Reply("POST", discardPath, c.reply)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run("logging", "discard", "-a") })
			wantExit := 0
			if c.stderr != "" {
				wantExit = 1
			}
			if got.ExitCode != wantExit || got.Stdout != c.stdout {
				t.Errorf("exit status %d, stdout\n%s", got.ExitCode, got.Stdout)
			}
			expectNoSecret(t, "stderr", got.Stderr)
			body := `{"Start":"%s","End":"%s","Type":"*","AtAccountLevel":true}`
			sent := fmt.Sprintf(body, before[0], before[1])
			if r := w.svc.Requests(); len(r) == 1 && string(r[0].Body) == fmt.Sprintf(body, after[0], after[1]) {
				sent = string(r[0].Body)
			}
			expectDiscardRequest(t, w.svc, spaceGuid, sent)
			target := fmt.Sprintf("logging.localhost:%d", w.svc.Port())
			expectClientTrace(t, got.Stderr, target, func(exchange string) string {
				return clientRequestDump(target, "POST", discardPath, spaceGuid, sent) +
					exchange +
					clientResponseDump(c.status, c.reply.Header["Content-Type"], string(c.reply.Body)) +
					"err = " + c.outcome + "\n" + c.stderr
			})
		})
	}
}
