package e2e

import (
	"fmt"
	"reflect"
	"regexp"
	"strconv"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// A day-by-day answer of two rows. The second row's numbers get the
// separator blank in front, which widens COUNT by one; its size loses the
// fraction.
var statusReply = fakelog.JSON(`{"LogStatus":[` +
	`{"Date":"2017-06-14","Count":1234,"Size":56789,"TypesInStr":"AccessTrail,syslog","Searchable":true},` +
	`{"Date":"2017-06-15","Count":12345,"Size":3456.7,"TypesInStr":"syslog","Searchable":false}]}`)

const statusTable = `+------------+--------+-------+--------------------+------------+
|    DATE    | COUNT  | SIZE  |       TYPES        | SEARCHABLE |
+------------+--------+-------+--------------------+------------+
| 2017-06-14 |   1234 | 56789 | AccessTrail,syslog | true       |
+------------+--------+-------+--------------------+------------+
| 2017-06-15 |  12345 |  3456 | syslog             | false      |
+------------+--------+-------+--------------------+------------+
`

// One row per day and type; two rows share a date, the last lacks
// "Searchable".
var typeDetailReply = fakelog.JSON(`{"LogStatus":[` +
	`{"Date":"2017-06-14","Count":1200,"Size":40960,"Type":"syslog","Searchable":true},` +
	`{"Date":"2017-06-14","Count":34,"Size":2048.9,"Type":"AccessTrail","Searchable":true},` +
	`{"Date":"2017-06-15","Count":7,"Size":512,"Type":"syslog"}]}`)

const typeDetailTable = `+------------+-------+-------+--------------+------------+
|    DATE    | COUNT | SIZE  |     TYPE     | SEARCHABLE |
+------------+-------+-------+--------------+------------+
| 2017-06-14 |  1200 | 40960 | syslog       | true       |
+            +-------+-------+--------------+------------+
|            |    34 |  2048 | AccessTrail  | true       |
+------------+-------+-------+--------------+------------+
| 2017-06-15 |     7 |   512 | syslog       |            |
+------------+-------+-------+--------------+------------+
`

func filterBody(accountLevel bool, dates [2]string) string {
	return fmt.Sprintf(`{"AtAccountLevel":%v,"End":%q,"RestoreJobs":"","Start":%q,"Type":"*"}`, accountLevel, dates[1], dates[0])
}

// expectStatusRequest checks the one request of a status run: method, path,
// query, the default filter body of the run's day, and the headers.
func expectStatusRequest(t *testing.T, svc *fakelog.Service, query string, accountLevel bool, before, after [2]string, token, space string) {
	t.Helper()
	reqs := svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	r := reqs[0]
	if r.Method != "GET" || r.Path != "/v1/logging/logs" || r.RawQuery != query {
		t.Errorf("request %s %s?%s, want GET /v1/logging/logs?%s", r.Method, r.Path, r.RawQuery, query)
	}
	body := string(r.Body)
	if body != filterBody(accountLevel, before) && body != filterBody(accountLevel, after) {
		t.Errorf("body\n got: %s\nwant: %s", body, filterBody(accountLevel, before))
	}
	expectHeader(t, r, "X-Auth-Token", token)
	expectHeader(t, r, "X-Auth-Project-Id", space)
	expectHeader(t, r, "Content-Type", "application/json")
	if r.ContentLength != int64(len(r.Body)) || len(r.TransferEncoding) != 0 {
		t.Errorf("Content-Length %d and Transfer-Encoding %v, want %d and none", r.ContentLength, r.TransferEncoding, len(r.Body))
	}
	if v, ok := r.Header["Authorization"]; ok {
		t.Errorf("Authorization header %q sent, want none", v)
	}
}

// expectHeader checks that `name` was sent exactly once with `value`, an
// empty value included.
func expectHeader(t *testing.T, r fakelog.Request, name, value string) {
	t.Helper()
	if got := r.Header.Values(name); !reflect.DeepEqual(got, []string{value}) {
		t.Errorf("header %s: %q, want [%q]", name, got, value)
	}
}

func TestStatusShowsTheDaysAsARuledTable(t *testing.T) {
	cases := []struct {
		name         string
		words        []string
		reply        fakelog.Reply
		query        string
		accountLevel bool
		table        string
	}{
		{"defaults", []string{"logging", "status"}, statusReply, "", false, statusTable},
		{"type detail", []string{"logging", "status", "-l"}, typeDetailReply, "listType=true", false, typeDetailTable},
		{"type detail long", []string{"logging", "status", "--list-type-detail"}, typeDetailReply, "listType=true", false, typeDetailTable},
		{"account level", []string{"logging", "status", "-a"}, statusReply, "", true, statusTable},
		{"both", []string{"logging", "status", "--at-account-level", "-l"}, typeDetailReply, "listType=true", true, typeDetailTable},
		{"gzip answer", []string{"logging", "status"}, gzipped(statusReply), "", false, statusTable},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", c.reply)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run(c.words...) })
			expectResult(t, got, fakecf.Result{Stdout: c.table})
			expectStatusRequest(t, w.svc, c.query, c.accountLevel, before, after, bareToken, spaceGuid)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck, targetCalls))
			// Reachability check plus one connection per call.
			if n, want := w.host.Connections(), 1+len(w.host.Calls()); n != want {
				t.Errorf("%d connections to the host, want %d", n, want)
			}
		})
	}
}

func gzipped(r fakelog.Reply) fakelog.Reply {
	r.Gzip = true
	return r
}

func TestStatusWithoutRowsSaysNoLogs(t *testing.T) {
	for _, body := range []string{`{"LogStatus":[]}`, `{}`, `{"Other":[{"Date":"2017-06-14"}]}`} {
		t.Run(body, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", fakelog.JSON(body))
			expectResult(t, w.run("logging", "status"), fakecf.Result{Stderr: "No logs. \n", ExitCode: 1})
		})
	}
}

func TestStatusRefusedShowsTheServiceMessage(t *testing.T) {
	cases := []struct {
		status int
		body   string
		want   string
	}{
		{403, "denied", "Forbidden, error from loggingapi server is denied\n, check your role of the space or try again later.\n"},
		{404, "", "Not Found, error from loggingapi server is \n, check your role of the space or try again later.\n"},
		{500, `{"error":"boom"}`, `Internal Server Error, error from loggingapi server is {"error":"boom"}` + "\n, check your role of the space or try again later.\n"},
		// A code without reason phrase has an empty status text.
		{599, "odd", ", error from loggingapi server is odd\n, check your role of the space or try again later.\n"},
		// Only 200 is success.
		{201, string(statusReply.Body), "Created, error from loggingapi server is " + string(statusReply.Body) + "\n, check your role of the space or try again later.\n"},
	}
	for _, c := range cases {
		t.Run(strconv.Itoa(c.status), func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", fakelog.Reply{Status: c.status, Body: []byte(c.body)})
			expectResult(t, w.run("logging", "status"), fakecf.Result{Stderr: c.want, ExitCode: 1})
		})
	}
}

func TestStatusFlagWithoutValueStopsBeforeAnyRequest(t *testing.T) {
	cases := []struct {
		words []string
		name  string
	}{
		{[]string{"logging", "status", "-s", "-e", "2017-06-01"}, "date start"},
		{[]string{"logging", "status", "--start", "-a"}, "date start"},
		{[]string{"logging", "status", "-e", "-t", "syslog"}, "date end"},
		// -l is no alias of the filter flags, so the start value passes and
		// the end value is the one refused.
		{[]string{"logging", "status", "-s", "-l", "-e", "-s"}, "date end"},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words[2:], " "), func(t *testing.T) {
			w := newWorld(t)
			// Once, ending its line.
			expectResult(t, w.run(c.words...), fakecf.Result{Stderr: c.name + " is required. \n", ExitCode: 1})
			expectNoRequests(t, w.svc)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
		})
	}
}

func TestStatusWhenTheServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	port := closedPort(t)
	w.configure(func(config *fakecf.Config) {
		config.ApiEndpoint.Value = fmt.Sprintf("https://api.localhost:%d", port)
	})
	got := w.run("logging", "status")
	if got.ExitCode != 1 || got.Stdout != "" {
		t.Errorf("exit status %d, stdout %q; want 1 and nothing", got.ExitCode, got.Stdout)
	}
	// The client's error text on a line of its own.
	if got.Stderr == "" || strings.Index(got.Stderr, "\n") != len(got.Stderr)-1 {
		t.Errorf("stderr %q, want the client's error text on its own", got.Stderr)
	}
}

func TestStatusWithoutApiEndpointFailsWithoutRequest(t *testing.T) {
	w := newWorld(t)
	w.configure(func(config *fakecf.Config) {
		config.HasAPIEndpoint = fakecf.BoolAnswer{Value: false}
	})
	got := w.run("logging", "status")
	if got.ExitCode != 1 || got.Stdout != "" || got.Stderr == "" {
		t.Errorf("got %+v; want an error text and exit status 1", got)
	}
	expectNoRequests(t, w.svc)
	// The endpoint itself is not asked for when the host has none.
	expectCalls(t, w.host, calls(versionCheck, spaceCheck,
		call{"HasAPIEndpoint", ""}, call{"AccessToken", ""}, call{"GetCurrentSpace", ""}))
}

func TestStatusTargetFromTheEnvironment(t *testing.T) {
	cases := []struct {
		name      string
		vars      map[string]string
		token     string
		space     string
		hostCalls []call
	}{
		{"token without type", map[string]string{"LOGGING_TOKEN": "eyJplain.token"}, "eyJplain.token", spaceGuid,
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"GetCurrentSpace", ""}}},
		{"bearer token", map[string]string{"LOGGING_TOKEN": "bearer eyJenv.token"}, "eyJenv.token", spaceGuid,
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"GetCurrentSpace", ""}}},
		{"capital Bearer stays", map[string]string{"LOGGING_TOKEN": "Bearer eyJenv.token"}, "Bearer eyJenv.token", spaceGuid,
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"GetCurrentSpace", ""}}},
		{"bearer alone", map[string]string{"LOGGING_TOKEN": "bearer "}, "", spaceGuid,
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"GetCurrentSpace", ""}}},
		{"the word without blank", map[string]string{"LOGGING_TOKEN": "bearer"}, "bearer", spaceGuid,
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"GetCurrentSpace", ""}}},
		{"space", map[string]string{"LOGGING_SPACE": "space-from-env"}, bareToken, "space-from-env",
			[]call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"AccessToken", ""}}},
		{"endpoint", map[string]string{"LOGGING_ENDPOINT": "ENDPOINT"}, bareToken, spaceGuid,
			[]call{{"AccessToken", ""}, {"GetCurrentSpace", ""}}},
		{"all three", map[string]string{"LOGGING_ENDPOINT": "ENDPOINT", "LOGGING_TOKEN": "t", "LOGGING_SPACE": "s"}, "t", "s", nil},
		{"empty values count as unset", map[string]string{"LOGGING_ENDPOINT": "", "LOGGING_TOKEN": "", "LOGGING_SPACE": ""}, bareToken, spaceGuid,
			targetCalls},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			for name, value := range c.vars {
				if value == "ENDPOINT" {
					value = w.svc.URL("127.0.0.1")
				}
				w.vars[name] = value
			}
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run("logging", "status") })
			expectResult(t, got, fakecf.Result{Stdout: statusTable})
			expectStatusRequest(t, w.svc, "", false, before, after, c.token, c.space)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck, c.hostCalls))
		})
	}
}

func TestStatusEndpointDerivedFromTheApiEndpoint(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs", statusReply)
	expectResult(t, w.run("logging", "status"), fakecf.Result{Stdout: statusTable})
	reqs := w.svc.Requests()
	want := fmt.Sprintf("logging.localhost:%d", w.svc.Port())
	if len(reqs) != 1 || reqs[0].Host != want {
		t.Fatalf("requests %v, want one for host %s", reqs, want)
	}
	asked := map[string]int{}
	for _, c := range w.host.Calls() {
		asked[c.Method]++
	}
	if asked["HasAPIEndpoint"] != 1 || asked["ApiEndpoint"] != 1 {
		t.Errorf("HasAPIEndpoint asked %d times and ApiEndpoint %d, want once each", asked["HasAPIEndpoint"], asked["ApiEndpoint"])
	}
}

func TestStatusRefusesAnUntrustedCertificate(t *testing.T) {
	other, err := fakelog.NewCA("some other CA")
	if err != nil {
		t.Fatal(err)
	}
	cases := []struct {
		name  string
		setup func(w *world)
	}{
		{"system trust only", func(w *world) { delete(w.vars, "SSL_CERT_FILE") }},
		{"another CA", func(w *world) {
			path, err := other.WriteFile(t.TempDir())
			if err != nil {
				t.Fatal(err)
			}
			w.vars["SSL_CERT_FILE"] = path
		}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			c.setup(w)
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			expectRefusedHandshake(t, w, w.run("logging", "status"))
		})
	}
}

// The trace of one debugging request: the request dump with the dry run's
// hook lines inside, the real exchange's hook lines, the response dump.
func TestStatusDebugTrace(t *testing.T) {
	w := newWorld(t)
	w.vars["LOGGING_DEBUG"] = "1"
	const answer = `{"LogStatus":[{"Date":"2017-06-14","Count":1234,"Size":56789,"TypesInStr":"AccessTrail,syslog","Searchable":true}]}`
	w.svc.Reply("GET", "/v1/logging/logs", fakelog.JSON(answer))
	var got fakecf.Result
	before, after := clockWindow(func() { got = w.run("logging", "status") })
	if got.ExitCode != 0 {
		t.Errorf("exit status %d, want 0", got.ExitCode)
	}
	for _, secret := range []string{bareToken, "e2e-S3cr3t-Qm9yaXM"} {
		if strings.Contains(got.Stdout, secret) || strings.Contains(got.Stderr, secret) {
			t.Errorf("the token shows in the output")
		}
	}

	// With debugging the decoded answer is echoed as indented JSON first.
	const echo = `{
 "LogStatus": [
  {
   "Count": 1234,
   "Date": "2017-06-14",
   "Searchable": true,
   "Size": 56789,
   "TypesInStr": "AccessTrail,syslog"
  }
 ]
}
`
	const table = `+------------+-------+-------+--------------------+------------+
|    DATE    | COUNT | SIZE  |       TYPES        | SEARCHABLE |
+------------+-------+-------+--------------------+------------+
| 2017-06-14 |  1234 | 56789 | AccessTrail,syslog | true       |
+------------+-------+-------+--------------------+------------+
`
	if got.Stdout != echo+table {
		t.Errorf("stdout\n got: %q\nwant: %q", got.Stdout, echo+table)
	}

	reqs := w.svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	sent := string(reqs[0].Body)
	if sent != filterBody(false, before) && sent != filterBody(false, after) {
		t.Errorf("body %s", sent)
	}
	target := fmt.Sprintf("logging.localhost:%d", w.svc.Port())
	checkTrace(t, got.Stderr, target, sent, answer)
}

const stamp = `\[(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d(?:\.\d{0,8}[1-9])?\] `

var (
	hookLine = regexp.MustCompile(`^` + stamp + `(GetConn: .*|GotConn: .*|WroteHeader|WroteRequest: .*|GotFirstResponseByte)$`)
	traceRE  = regexp.MustCompile(`(?s)^` +
		stamp + `Starting DumpRequest\n` +
		`((?:` + stamp + `[^\n]*\n)+)` +
		`(GET /v1/logging/logs HTTP/1\.1\r\n(?:[^\r\n]+\r\n)+)\r\n` +
		`(.*)\n` +
		stamp + `Ending DumpRequest\n` +
		`((?:` + stamp + `[^\n]*\n){5})` +
		stamp + `Starting DumpResponse\n` +
		`(HTTP/1\.1 200 OK\r\n(?:[^\r\n]+\r\n)+)\r\n` +
		`(.*)\n` +
		stamp + `Ending DumpResponse\n$`)
)

func checkTrace(t *testing.T, stderr, target, body, answer string) {
	t.Helper()
	m := traceRE.FindStringSubmatch(stderr)
	if m == nil {
		t.Fatalf("the trace does not have the expected shape:\n%s", stderr)
	}
	dryRun, requestHead, requestBody, exchange, responseHead, responseBody := m[1], m[2], m[3], m[4], m[5], m[6]

	// The dry run that produces the dump fires the hooks too.
	for _, line := range strings.Split(strings.TrimSuffix(dryRun, "\n"), "\n") {
		if !hookLine.MatchString(line) {
			t.Errorf("line %q inside the request dump is no hook line", line)
		}
	}
	if !strings.Contains(dryRun, "] GetConn: "+target+"\n") {
		t.Errorf("the dry run's hook lines lack GetConn: %s\n%s", target, dryRun)
	}

	headers := headerLines(requestHead)
	for name, want := range map[string]string{
		"Host":              target,
		"Content-Type":      "application/json",
		"Content-Length":    strconv.Itoa(len(body)),
		"X-Auth-Project-Id": spaceGuid,
	} {
		if got := headers[name]; !reflect.DeepEqual(got, []string{want}) {
			t.Errorf("request dump header %s: %q, want %q", name, got, want)
		}
	}
	if v := headers["X-Auth-Token"]; len(v) != 1 || v[0] == "" {
		t.Errorf("request dump header X-Auth-Token: %q, want one redaction marker", v)
	}
	if requestBody != body {
		t.Errorf("request dump body %q, want %q", requestBody, body)
	}

	// The real exchange: connection first, then the writer's two lines in
	// order, the reader's line anywhere after the connection.
	lines := strings.Split(strings.TrimSuffix(exchange, "\n"), "\n")
	var names []string
	for _, line := range lines {
		names = append(names, regexp.MustCompile(`^`+stamp).ReplaceAllString(line, ""))
	}
	wantConn := regexp.MustCompile(`^GotConn: \{0x[0-9a-f]+ false false 0s\}$`)
	if names[0] != "GetConn: "+target || !wantConn.MatchString(names[1]) {
		t.Errorf("exchange starts %q, %q; want GetConn: %s and a fresh GotConn", names[0], names[1], target)
	}
	rest := strings.Join(names[2:], "|")
	if rest != "WroteHeader|WroteRequest: {<nil>}|GotFirstResponseByte" &&
		rest != "WroteHeader|GotFirstResponseByte|WroteRequest: {<nil>}" &&
		rest != "GotFirstResponseByte|WroteHeader|WroteRequest: {<nil>}" {
		t.Errorf("exchange hook lines %q", names)
	}

	response := headerLines(responseHead)
	if got := response["Content-Type"]; !reflect.DeepEqual(got, []string{"application/json"}) {
		t.Errorf("response dump Content-Type %q", got)
	}
	if responseBody != answer {
		t.Errorf("response dump body %q, want %q", responseBody, answer)
	}
}

// headerLines parses the header lines of a dumped request or response (the
// first line is the request or status line).
func headerLines(head string) map[string][]string {
	headers := map[string][]string{}
	for _, line := range strings.Split(strings.TrimSuffix(head, "\r\n"), "\r\n")[1:] {
		name, value, _ := strings.Cut(line, ": ")
		headers[name] = append(headers[name], value)
	}
	return headers
}
