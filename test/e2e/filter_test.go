package e2e

import (
	"fmt"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// What status sends for the flag syntax the framework accepts. START and END
// stand for the run's default dates.
func TestStatusSendsTheFilterOfItsFlags(t *testing.T) {
	cases := []struct {
		words []string
		query string
		body  string
	}{
		{[]string{"--start=2017-06-01", "--end", "2017-06-05"}, "",
			`{"AtAccountLevel":false,"End":"2017-06-05","RestoreJobs":"","Start":"2017-06-01","Type":"*"}`},
		{[]string{"-t=syslog", "-a=true"}, "",
			`{"AtAccountLevel":true,"End":"END","RestoreJobs":"","Start":"START","Type":"syslog"}`},
		{[]string{"-a=false", "-l=true"}, "listType=true",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Start":"START","Type":"*"}`},
		{[]string{"--type", "AccessTrail", "--list-type-detail", "--at-account-level"}, "listType=true",
			`{"AtAccountLevel":true,"End":"END","RestoreJobs":"","Start":"START","Type":"AccessTrail"}`},
		// An empty start is left out; an empty type is still sent.
		{[]string{"-s", "", "-t", ""}, "",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Type":""}`},
		{[]string{"--end=", "--type="}, "",
			`{"AtAccountLevel":false,"RestoreJobs":"","Start":"START","Type":""}`},
		{[]string{"-t", "a&b<c>"}, "",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Start":"START","Type":"a\u0026b\u003cc\u003e"}`},
		{[]string{"-t", `say "hi"\ now`}, "",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Start":"START","Type":"say \"hi\"\\ now"}`},
		// Dates are plain texts judged by the service.
		{[]string{"-s", "2017-13-45", "-e", "yesterday"}, "",
			`{"AtAccountLevel":false,"End":"yesterday","RestoreJobs":"","Start":"2017-13-45","Type":"*"}`},
		// Only the one-letter forms of the filter flags count as a missing
		// value.
		{[]string{"-s", "-x"}, "",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Start":"-x","Type":"*"}`},
		{[]string{"-s", "--end"}, "",
			`{"AtAccountLevel":false,"End":"END","RestoreJobs":"","Start":"--end","Type":"*"}`},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			var got fakecf.Result
			before, after := clockWindow(func() {
				got = w.run(append([]string{"logging", "status"}, c.words...)...)
			})
			if got.ExitCode != 0 || got.Stderr != "" {
				t.Errorf("exit status %d, stderr %q", got.ExitCode, got.Stderr)
			}
			reqs := w.svc.Requests()
			if len(reqs) != 1 {
				t.Fatalf("%d requests, want 1", len(reqs))
			}
			if reqs[0].RawQuery != c.query {
				t.Errorf("query %q, want %q", reqs[0].RawQuery, c.query)
			}
			body := string(reqs[0].Body)
			want := withDatesJSON(c.body, before)
			if before != after && body == withDatesJSON(c.body, after) {
				want = body
			}
			if body != want {
				t.Errorf("body\n got: %s\nwant: %s", body, want)
			}
		})
	}
}

func withDatesJSON(body string, dates [2]string) string {
	return strings.NewReplacer("START", dates[0], "END", dates[1]).Replace(body)
}

// Cell rules: integer part of numbers, right-aligned digit strings, empty
// cells for null, lists in brackets, long texts wrapped at 30 columns with
// the row as tall as its tallest cell.
func TestStatusCellTexts(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs", fakelog.JSON(`{"LogStatus":[`+
		`{"Date":"2017-06-14","Count":1234.0,"Size":-0.5,"TypesInStr":"2017","Searchable":null},`+
		`{"Date":"2017-06-15","Count":1e3,"Size":2.9,"TypesInStr":["syslog","audit"],"Searchable":"yes"},`+
		`{"Date":"2017-06-16","Count":5,"Size":10,"TypesInStr":"AccessTrail, activity, audits, syslog, firewall","Searchable":true}]}`))
	const table = `+------------+-------+------+--------------------------------+------------+
|    DATE    | COUNT | SIZE |             TYPES              | SEARCHABLE |
+------------+-------+------+--------------------------------+------------+
| 2017-06-14 |  1234 |    0 |                           2017 |            |
+------------+-------+------+--------------------------------+------------+
| 2017-06-15 |  1000 |    2 | [syslog audit]                 | yes        |
+------------+-------+------+--------------------------------+------------+
| 2017-06-16 |     5 |   10 | AccessTrail, activity, audits, | true       |
|            |       |      | syslog, firewall               |            |
+------------+-------+------+--------------------------------+------------+
`
	expectResult(t, w.run("logging", "status"), fakecf.Result{Stdout: table})
}

func TestStatusUnreadableAnswerIsAnError(t *testing.T) {
	for _, body := range []string{`not json`, `{"LogStatus":"x"}`, `{"LogStatus":[1,2]}`, ``} {
		t.Run(body, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", fakelog.JSON(body))
			got := w.run("logging", "status")
			if got.ExitCode != 1 || got.Stdout != "" || got.Stderr == "" || got.Stderr == "No logs. \n" {
				t.Errorf("got %+v; want a decoding error on stderr and exit status 1", got)
			}
		})
	}
}

func TestDebuggingSwitchedOnOnlyByTrueOrOne(t *testing.T) {
	cases := []struct {
		value string
		on    bool
	}{
		{"1", true}, {"true", true},
		{"True", false}, {"TRUE", false}, {"yes", false}, {"01", false}, {"", false}, {"0", false},
	}
	for _, c := range cases {
		t.Run("LOGGING_DEBUG="+c.value, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LOGGING_DEBUG"] = c.value
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			got := w.run("logging", "status")
			traced := strings.Contains(got.Stderr, "] Starting DumpRequest\n")
			if traced != c.on {
				t.Errorf("traced %v, want %v; stderr %q", traced, c.on, got.Stderr)
			}
			if !c.on {
				expectResult(t, got, fakecf.Result{Stdout: statusTable})
			}
		})
	}
}

// The client asks for gzip itself and decompresses, so the dump shows the
// answer itself rather than the skip line.
func TestDebugTraceOfATransparentlyDecompressedAnswer(t *testing.T) {
	w := newWorld(t)
	w.vars["LOGGING_DEBUG"] = "1"
	w.svc.Reply("GET", "/v1/logging/logs", gzipped(statusReply))
	got := w.run("logging", "status")
	if got.ExitCode != 0 || !strings.HasSuffix(got.Stdout, statusTable) {
		t.Errorf("exit status %d, stdout %q", got.ExitCode, got.Stdout)
	}
	if strings.Contains(got.Stderr, "Skip dump response data") || !strings.Contains(got.Stderr, string(statusReply.Body)) {
		t.Errorf("the response dump lacks the decompressed answer:\n%s", got.Stderr)
	}
}

func TestEndpointDerivation(t *testing.T) {
	cases := []struct {
		api  string
		host string
	}{
		{"https://api.localhost:%d", "logging.localhost:%d"},
		{"https://api.api.localhost:%d", "logging.api.localhost:%d"},
		{"https://localhost:%d", "localhost:%d"},
		{"https://127.0.0.1:%d", "127.0.0.1:%d"},
	}
	for _, c := range cases {
		t.Run(c.api, func(t *testing.T) {
			w := newWorld(t)
			w.configure(func(config *fakecf.Config) {
				config.ApiEndpoint.Value = fmt.Sprintf(c.api, w.svc.Port())
			})
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			expectResult(t, w.run("logging", "status"), fakecf.Result{Stdout: statusTable})
			reqs := w.svc.Requests()
			if want := fmt.Sprintf(c.host, w.svc.Port()); len(reqs) != 1 || reqs[0].Host != want {
				t.Errorf("requests %v, want one for %s", reqs, want)
			}
		})
	}
}

// The endpoint and the path are joined as they are.
func TestEndpointWithSlashGivesADoubleSlash(t *testing.T) {
	w := newWorld(t)
	w.vars["LOGGING_ENDPOINT"] = w.svc.URL("127.0.0.1") + "/"
	w.svc.Reply("GET", "//v1/logging/logs", statusReply)
	expectResult(t, w.run("logging", "status"), fakecf.Result{Stdout: statusTable})
	if reqs := w.svc.Requests(); len(reqs) != 1 || reqs[0].Path != "//v1/logging/logs" {
		t.Errorf("requests %v, want one for //v1/logging/logs", reqs)
	}
}
