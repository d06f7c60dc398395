package e2e

import (
	"fmt"
	"regexp"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const sessionsPath = "/v1/logging/sessions"

// One session as the service describes it; a number loses its fraction.
const sessionJSON = `{"id":"a1b2c3","space":"5f1e2d3c","username":"dev@example.com",` +
	`"create-time":"2017-06-15T08:30:00Z","access-time":"2017-06-15T09:12:44Z","count":3.9}`

// Every member, in byte order of the names, in a table without wrapping.
const sessionTable = `+-------------+----------------------+
|    NAME     |        VALUE         |
+-------------+----------------------+
| Access-Time | 2017-06-15T09:12:44Z |
| Count       |                    3 |
| Create-Time | 2017-06-15T08:30:00Z |
| Id          | a1b2c3               |
| Space       | 5f1e2d3c             |
| Username    | dev@example.com      |
+-------------+----------------------+
`

// The list of sessions without rows.
const emptySessionList = `+----+-------+----------+-------------+-------------+
| ID | SPACE | USERNAME | CREATE-TIME | ACCESS-TIME |
+----+-------+----------+-------------+-------------+
+----+-------+----------+-------------+-------------+
`

// expectSessionRequest checks the one request of a session command: method,
// path exactly as written on the request line, no query, the body and the
// headers of every request, and no header of another command.
func expectSessionRequest(t *testing.T, svc *fakelog.Service, method, escapedPath, body string) {
	t.Helper()
	reqs := svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	r := reqs[0]
	if r.Method != method || r.EscapedPath != escapedPath || r.RawQuery != "" {
		t.Errorf("request %s %s?%s, want %s %s and no query", r.Method, r.EscapedPath, r.RawQuery, method, escapedPath)
	}
	if string(r.Body) != body {
		t.Errorf("body %q, want %q", r.Body, body)
	}
	expectHeader(t, r, "X-Auth-Token", bareToken)
	expectHeader(t, r, "X-Auth-Project-Id", spaceGuid)
	expectHeader(t, r, "Content-Type", "application/json")
	for _, name := range []string{"Sessionid", "Size", "Output", "Authorization"} {
		if v, ok := r.Header[name]; ok {
			t.Errorf("header %s %q sent, want none", name, v)
		}
	}
}

func TestSessionCreateAndShowPrintTheSession(t *testing.T) {
	cases := []struct {
		name  string
		words []string
		// A fixed filter body, or "" for the default dates of the run.
		body   string
		method string
		path   string
		reply  fakelog.Reply
	}{
		{"create with filter", []string{"logging", "session", "create", "-s", "2017-06-01", "-e", "2017-06-10", "-t", "syslog", "-a"},
			`{"AtAccountLevel":true,"End":"2017-06-10","RestoreJobs":"","Start":"2017-06-01","Type":"syslog"}`,
			"POST", sessionsPath, fakelog.JSON(sessionJSON)},
		{"create with long flags", []string{"logging", "session", "create", "--start", "2017-06-01", "--end", "2017-06-02", "--type", "<a&b>"},
			`{"AtAccountLevel":false,"End":"2017-06-02","RestoreJobs":"","Start":"2017-06-01","Type":"\u003ca\u0026b\u003e"}`,
			"POST", sessionsPath, fakelog.JSON(sessionJSON)},
		{"create with defaults", []string{"logging", "session", "create"}, "", "POST", sessionsPath, fakelog.JSON(sessionJSON)},
		{"create gzip answer", []string{"logging", "session", "create"}, "", "POST", sessionsPath, gzipped(fakelog.JSON(sessionJSON))},
		{"show", []string{"logging", "session", "show", "a1b2c3"}, "-", "GET", sessionsPath + "/a1b2c3", fakelog.JSON(sessionJSON)},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply(c.method, c.path, c.reply)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run(c.words...) })
			expectResult(t, got, fakecf.Result{Stdout: sessionTable})
			body := c.body
			switch body {
			case "-":
				body = ""
			case "":
				body = filterBody(false, before)
				if reqs := w.svc.Requests(); len(reqs) == 1 && string(reqs[0].Body) == filterBody(false, after) {
					body = filterBody(false, after)
				}
			}
			expectSessionRequest(t, w.svc, c.method, c.path, body)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck, targetCalls))
		})
	}
}

func TestSessionCreateAndShowAnswerEmptyOrNullPrintsAnEmptyTable(t *testing.T) {
	const empty = "+------+-------+\n| NAME | VALUE |\n+------+-------+\n+------+-------+\n"
	for _, body := range []string{"{}", "null"} {
		for _, words := range [][]string{{"logging", "session", "create"}, {"logging", "session", "show", "s1"}} {
			t.Run(body+" "+words[2], func(t *testing.T) {
				w := newWorld(t)
				w.svc.Reply("POST", sessionsPath, fakelog.JSON(body))
				w.svc.Reply("GET", sessionsPath+"/s1", fakelog.JSON(body))
				expectResult(t, w.run(words...), fakecf.Result{Stdout: empty})
			})
		}
	}
}

// Only 200 counts: the reason phrase and the service's own words are the
// one error line, whatever the body holds.
func TestSessionCreateAndShowRefusedPrintReasonAndBody(t *testing.T) {
	cases := []struct {
		words  []string
		status int
		body   string
		stderr string
	}{
		{[]string{"logging", "session", "create"}, 201, sessionJSON, refusal(201, sessionJSON) + "\n"},
		{[]string{"logging", "session", "create"}, 403, "100% full", "Forbidden: 100% full\n"},
		{[]string{"logging", "session", "create"}, 500, "", "Internal Server Error\n"},
		// A code without reason phrase is named by its number.
		{[]string{"logging", "session", "create"}, 599, "odd %v %d", "599: odd %v %d\n"},
		{[]string{"logging", "session", "show", "a1b2c3"}, 404, "no session a1b2c3", "Not Found: no session a1b2c3\n"},
		{[]string{"logging", "session", "show", "a1b2c3"}, 503, "disk 100% full\nretry later", "Service Unavailable: disk 100% full\n"},
		{[]string{"logging", "session", "show", "a1b2c3"}, 201, sessionJSON, refusal(201, sessionJSON) + "\n"},
	}
	for _, c := range cases {
		t.Run(fmt.Sprintf("%s %d", c.words[2], c.status), func(t *testing.T) {
			w := newWorld(t)
			reply := fakelog.Reply{Status: c.status, Body: []byte(c.body)}
			w.svc.Reply("POST", sessionsPath, reply)
			w.svc.Reply("GET", sessionsPath+"/a1b2c3", reply)
			expectResult(t, w.run(c.words...), fakecf.Result{Stderr: c.stderr, ExitCode: 1})
		})
	}
}

// A 200 answer that is not one object: both report the decoding error on
// its line, neither shows a table, and both end with status 1.
func TestSessionCreateAndShowAnswerThatDoesNotDecode(t *testing.T) {
	cases := []struct {
		body  string
		error string
	}{
		{"<html>", "invalid character '<' looking for beginning of value"},
		{`[{"id":"a1b2c3"}]`, "json: cannot unmarshal array into Go value of type map[string]interface {}"},
		{`"a1b2c3"`, "json: cannot unmarshal string into Go value of type map[string]interface {}"},
		{`{"id":"a1b2c3"`, "unexpected end of JSON input"},
		{`{"id":"a1b2c3"} {}`, "invalid character '{' after top-level value"},
	}
	for _, c := range cases {
		t.Run(c.body, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("POST", sessionsPath, fakelog.JSON(c.body))
			w.svc.Reply("GET", sessionsPath+"/a1b2c3", fakelog.JSON(c.body))
			expectResult(t, w.run("logging", "session", "create"), fakecf.Result{Stderr: c.error + "\n", ExitCode: 1})
			expectResult(t, w.run("logging", "session", "show", "a1b2c3"), fakecf.Result{Stderr: c.error + "\n", ExitCode: 1})
		})
	}
}

func TestSessionListShowsTheFiveColumns(t *testing.T) {
	const records = `{"SessionStatus":[` +
		`{"id":"a1b2c3","space":"5f1e2d3c","username":"dev@example.com","create-time":"2017-06-15T08:30:00Z","access-time":"2017-06-15T09:12:44Z"},` +
		`{"id":"d4e5f6","username":"ops@example.com","create-time":"2017-06-14T22:05:10Z","extra":"not shown"},` +
		`{"id":7.5,"space":null,"access-time":true}],` +
		`"Other":[{"id":"not shown"}]}`
	const table = `+--------+----------+-----------------+----------------------+----------------------+
|   ID   |  SPACE   |    USERNAME     |     CREATE-TIME      |     ACCESS-TIME      |
+--------+----------+-----------------+----------------------+----------------------+
| a1b2c3 | 5f1e2d3c | dev@example.com | 2017-06-15T08:30:00Z | 2017-06-15T09:12:44Z |
| d4e5f6 |          | ops@example.com | 2017-06-14T22:05:10Z |                      |
|      7 |          |                 |                      | true                 |
+--------+----------+-----------------+----------------------+----------------------+
`
	cases := []struct {
		name  string
		reply fakelog.Reply
		want  string
	}{
		{"records", fakelog.JSON(records), table},
		{"gzip answer", gzipped(fakelog.JSON(records)), table},
		{"no SessionStatus", fakelog.JSON(`{"Other":[{"id":"x"}]}`), emptySessionList},
		{"empty array", fakelog.JSON(`{"SessionStatus":[]}`), emptySessionList},
		{"null", fakelog.JSON(`{"SessionStatus":null}`), emptySessionList},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", sessionsPath, c.reply)
			expectResult(t, w.run("logging", "session", "list"), fakecf.Result{Stdout: c.want})
			expectSessionRequest(t, w.svc, "GET", sessionsPath, "")
			expectCalls(t, w.host, calls(versionCheck, spaceCheck, targetCalls))
		})
	}
}

// What decoded is listed first; the decoding error follows, with status 1.
func TestSessionListAnswerThatDoesNotDecode(t *testing.T) {
	const oneRow = `+--------+-------+----------+-------------+-------------+
|   ID   | SPACE | USERNAME | CREATE-TIME | ACCESS-TIME |
+--------+-------+----------+-------------+-------------+
| a1b2c3 |       |          |             |             |
|        |       |          |             |             |
+--------+-------+----------+-------------+-------------+
`
	cases := []struct {
		name   string
		body   string
		stdout string
		stderr string
	}{
		{"not JSON", "Service Unavailable", emptySessionList, "invalid character 'S' looking for beginning of value\n"},
		{"empty body", "", emptySessionList, "unexpected end of JSON input\n"},
		{"a list", `[{"id":"a1b2c3"}]`, emptySessionList,
			"json: cannot unmarshal array into Go value of type map[string][]map[string]interface {}\n"},
		{"SessionStatus not a list", `{"SessionStatus":"a1b2c3"}`, emptySessionList,
			"json: cannot unmarshal string into Go value of type []map[string]interface {}\n"},
		{"a record not an object", `{"SessionStatus":[{"id":"a1b2c3"},"b"]}`, oneRow,
			"json: cannot unmarshal string into Go value of type map[string]interface {}\n"},
		// Every member must be a list of records, shown or not.
		{"another member not a list", `{"SessionStatus":[{"id":"a1b2c3"},null],"Count":2}`, oneRow,
			"json: cannot unmarshal number into Go value of type []map[string]interface {}\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", sessionsPath, fakelog.Reply{Status: 200, Body: []byte(c.body)})
			expectResult(t, w.run("logging", "session", "list"), fakecf.Result{Stdout: c.stdout, Stderr: c.stderr, ExitCode: 1})
		})
	}
}

// The answer, whatever its status, is the one "Message" row; another
// status than 200 ends the run with 1.
func TestSessionDeleteShowsTheAnswerAsMessage(t *testing.T) {
	messageTable := func(text string) string {
		width := len(text)
		if width < 5 {
			width = 5
		}
		pad := width - 5
		return fmt.Sprintf("+---------+-%[1]s-+\n|  NAME   | %[2]sVALUE%[3]s |\n+---------+-%[1]s-+\n| Message | %-[4]*[5]s |\n+---------+-%[1]s-+\n",
			strings.Repeat("-", width), strings.Repeat(" ", pad/2), strings.Repeat(" ", pad-pad/2), width, text)
	}
	cases := []struct {
		name  string
		reply fakelog.Reply
		want  string
		code  int
	}{
		{"deleted", fakelog.Reply{Status: 200, Body: []byte("session a1b2c3 deleted")}, messageTable("session a1b2c3 deleted"), 0},
		{"not found", fakelog.Reply{Status: 404, Body: []byte("no such session")}, messageTable("no such session"), 1},
		{"empty answer", fakelog.Reply{Status: 200}, messageTable(""), 0},
		{"JSON is not decoded", fakelog.JSON(`{"message":"gone"}`), messageTable(`{"message":"gone"}`), 0},
		{"percent signs", fakelog.Reply{Status: 500, Body: []byte("100% %v")}, messageTable("100% %v"), 1},
		{"gzip answer", fakelog.Reply{Status: 200, Body: []byte("session a1b2c3 deleted"), Gzip: true}, messageTable("session a1b2c3 deleted"), 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("DELETE", sessionsPath+"/a1b2c3", c.reply)
			expectResult(t, w.run("logging", "session", "delete", "a1b2c3"), fakecf.Result{Stdout: c.want, ExitCode: c.code})
			expectSessionRequest(t, w.svc, "DELETE", sessionsPath+"/a1b2c3", "")
			expectCalls(t, w.host, calls(versionCheck, spaceCheck, targetCalls))
		})
	}
}

// An answer cut short: delete shows what arrived and then the read error;
// create and show report the read error as they would a decoding error.
func TestSessionAnswerCutShort(t *testing.T) {
	cut := fakelog.Reply{Status: 200, Header: map[string]string{"Content-Length": "100"}, Body: []byte(`{"message":"gone"`)}
	cases := []struct {
		words  []string
		stdout string
		// The error text is the client's; the check is on the line end.
		lineEnd bool
	}{
		{[]string{"logging", "session", "delete", "a1b2c3"},
			"+---------+-------------------+\n|  NAME   |       VALUE       |\n+---------+-------------------+\n" +
				"| Message | {\"message\":\"gone\" |\n+---------+-------------------+\n", true},
		{[]string{"logging", "session", "create"}, "", true},
		{[]string{"logging", "session", "list"}, emptySessionList, true},
		{[]string{"logging", "session", "show", "a1b2c3"}, "", true},
	}
	for _, c := range cases {
		t.Run(c.words[2], func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("DELETE", sessionsPath+"/a1b2c3", cut)
			w.svc.Reply("GET", sessionsPath+"/a1b2c3", cut)
			w.svc.Reply("GET", sessionsPath, cut)
			w.svc.Reply("POST", sessionsPath, cut)
			got := w.run(c.words...)
			if got.Stdout != c.stdout || got.ExitCode != 1 {
				t.Errorf("stdout %q, exit status %d; want %q and 1", got.Stdout, got.ExitCode, c.stdout)
			}
			text := strings.TrimSuffix(got.Stderr, "\n")
			if text == "" || strings.Contains(text, "\n") || strings.HasSuffix(got.Stderr, "\n") != c.lineEnd {
				t.Errorf("stderr %q, want one error text (line end %v)", got.Stderr, c.lineEnd)
			}
			if strings.Contains(got.Stderr, "unexpected end of JSON") {
				t.Errorf("stderr %q: the read error was taken for a decoding one", got.Stderr)
			}
		})
	}
}

func TestSessionShowAndDeleteNeedAnId(t *testing.T) {
	for _, words := range [][]string{
		{"logging", "session", "show"},
		{"logging", "session", "show", ""},
		{"logging", "session", "delete"},
		{"logging", "session", "delete", ""},
	} {
		t.Run(strings.Join(words[2:], " "), func(t *testing.T) {
			w := newWorld(t)
			expectResult(t, w.run(words...), fakecf.Result{Stderr: "session id is required.\n", ExitCode: 1})
			expectNoRequests(t, w.svc)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
		})
	}
}

func TestSessionCreateFlagWithoutValueStopsBeforeAnyRequest(t *testing.T) {
	cases := []struct {
		words []string
		name  string
	}{
		{[]string{"logging", "session", "create", "-s", "-e", "2017-06-01"}, "date start"},
		{[]string{"logging", "session", "create", "--start", "-a"}, "date start"},
		{[]string{"logging", "session", "create", "-s", "2017-06-01", "-e", "-t", "syslog"}, "date end"},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words[3:], " "), func(t *testing.T) {
			w := newWorld(t)
			expectResult(t, w.run(c.words...), fakecf.Result{Stderr: c.name + " is required. \n\n", ExitCode: 1})
			expectNoRequests(t, w.svc)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
		})
	}
}

// Every sub-command fails with status 1 and the client's error text on a
// line of its own.
func TestSessionServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	show := w.run("logging", "session", "show", "a1b2c3")
	base := endpoint + sessionsPath
	prefix := fmt.Sprintf("Get %q: ", base+"/a1b2c3")
	if show.Stdout != "" || show.ExitCode != 1 || !strings.HasPrefix(show.Stderr, prefix) || !strings.HasSuffix(show.Stderr, "\n") {
		t.Fatalf("show: %+v; want the error text alone on its line, and status 1", show)
	}
	reason := strings.TrimSuffix(strings.TrimPrefix(show.Stderr, prefix), "\n")
	cases := []struct {
		words  []string
		method string
		url    string
	}{
		{[]string{"logging", "session", "create"}, "Post", base},
		{[]string{"logging", "session", "list"}, "Get", base},
		{[]string{"logging", "session", "delete", "a1b2c3"}, "Delete", base + "/a1b2c3"},
	}
	// The client's text may say how long it tried.
	elapsed := regexp.MustCompile(`after \d+ ms`)
	for _, c := range cases {
		// The same failure, as an error line.
		want := fmt.Sprintf("%s %q: %s\n", c.method, c.url, elapsed.ReplaceAllString(reason, "after 0 ms"))
		got := w.run(c.words...)
		got.Stderr = elapsed.ReplaceAllString(got.Stderr, "after 0 ms")
		expectResult(t, got, fakecf.Result{Stderr: want, ExitCode: 1})
	}
}

// Whatever the id holds reaches the service inside the one last segment of
// the path: never another segment, a query or a fragment, never folded.
func TestSessionIdIsOneEscapedPathSegment(t *testing.T) {
	cases := []struct {
		id      string
		escaped string
	}{
		{"a/b", "a%2Fb"},
		{"../../logs", "..%2F..%2Flogs"},
		{"..", "%2E%2E"},
		{".", "%2E"},
		{"x?y=1&z", "x%3Fy%3D1%26z"},
		{"x#y", "x%23y"},
		{"100%", "100%25"},
		{"%2F", "%252F"},
		{"a b", "a%20b"},
		{"caf\u00e9", "caf%C3%A9"},
		{"\u65e5\u5fd7", "%E6%97%A5%E5%BF%97"},
		{"a1b2c3-D_4.e~5", "a1b2c3-D_4.e~5"},
	}
	for _, c := range cases {
		for _, verb := range []string{"show", "delete"} {
			t.Run(verb+" "+c.id, func(t *testing.T) {
				w := newWorld(t)
				answer := func(fakelog.Request) fakelog.Reply { return fakelog.JSON(sessionJSON) }
				w.svc.HandlePrefix("GET", sessionsPath+"/", answer)
				w.svc.HandlePrefix("DELETE", sessionsPath+"/", answer)
				got := w.run("logging", "session", verb, c.id)
				if got.ExitCode != 0 || got.Stderr != "" {
					t.Errorf("exit status %d, stderr %q; want 0 and nothing", got.ExitCode, got.Stderr)
				}
				method := map[string]string{"show": "GET", "delete": "DELETE"}[verb]
				expectSessionRequest(t, w.svc, method, sessionsPath+"/"+c.escaped, "")
				// The service reads back exactly the id.
				if reqs := w.svc.Requests(); len(reqs) == 1 && reqs[0].Path != sessionsPath+"/"+c.id {
					t.Errorf("service read path %q, want %q", reqs[0].Path, sessionsPath+"/"+c.id)
				}
			})
		}
	}
}
