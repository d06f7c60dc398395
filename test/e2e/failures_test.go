package e2e

import (
	"encoding/json"
	"fmt"
	"net/http"
	"os"
	"strconv"
	"strings"
	"testing"
	"unicode/utf8"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Failures a script can trust: a run that did not do its job ends non-zero,
// every message ends its line, says its piece once, and data streams carry
// only data.

func TestSessionDeleteRefusedEndsNonZero(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("DELETE", "/v1/logging/sessions/s-1", fakelog.Reply{Status: http.StatusNotFound, Body: []byte("no such session")})
	got := w.run("logging", "session", "delete", "s-1")
	if got.ExitCode != 1 || !strings.Contains(got.Stdout, "| Message | no such session |") || got.Stderr != "" {
		t.Errorf("got %+v; want the Message table and status 1", got)
	}
}

// Commands that judge a reply by its body tell a refusal as one: the status
// text and the service's own words, no table, status 1.
func TestRefusedRepliesSayWhyInOneLine(t *testing.T) {
	cases := []struct {
		name   string
		method string
		path   string
		words  []string
		reply  fakelog.Reply
		want   string
	}{
		{"session list", "GET", "/v1/logging/sessions", []string{"session", "list"},
			fakelog.Reply{Status: 500, Body: []byte(`{"message":"down for maintenance"}`)},
			"Internal Server Error: down for maintenance\n"},
		{"session show", "GET", "/v1/logging/sessions/s-1", []string{"session", "show", "s-1"},
			fakelog.Reply{Status: 404, Body: []byte("no such session\nsecond line")},
			"Not Found: no such session\n"},
		{"session create", "POST", "/v1/logging/sessions", []string{"session", "create"},
			fakelog.Reply{Status: 429, Body: []byte(`{"message":"too many sessions"}`)},
			"Too Many Requests: too many sessions\n"},
		{"usage", "GET", "/v1/logging/logs/usage", []string{"usage"},
			fakelog.Reply{Status: 403, Body: []byte(`"forbidden"`)},
			"Forbidden: \"forbidden\"\n"},
		{"quota usage", "GET", "/v1/logging/quota", []string{"quota", "usage"},
			fakelog.Reply{Status: 404}, "Not Found\n"},
		{"option", "PUT", "/v1/logging/logs/retention", []string{"option", "-r", "-5"},
			fakelog.Reply{Status: 400, Body: []byte(`{"message":"retention must be 1 to 3650 days"}`)},
			"Bad Request: retention must be 1 to 3650 days\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply(c.method, c.path, c.reply)
			got := w.run(append([]string{"logging"}, c.words...)...)
			expectResult(t, got, fakecf.Result{Stderr: c.want, ExitCode: 1})
		})
	}
}

// Whether the output fails at the last flush or in the middle of a table
// larger than any buffer, the reason is the system's.
func TestFailedStandardOutputIsAFailure(t *testing.T) {
	var rows []string
	for day := 1; day <= 400; day++ {
		rows = append(rows, fmt.Sprintf(`{"Date":"2017-06-%03d","Count":%d,"Size":1,"TypesInStr":"syslog","Searchable":true}`, day, day))
	}
	large := fakelog.JSON(`{"LogStatus":[` + strings.Join(rows, ",") + `]}`)
	for _, c := range []struct {
		name  string
		reply fakelog.Reply
	}{{"small", statusReply}, {"large", large}} {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", c.reply)
			full, err := os.OpenFile("/dev/full", os.O_WRONLY, 0)
			if err != nil {
				t.Skipf("no /dev/full here: %v", err)
			}
			defer full.Close()
			p := w.plugin()
			p.StdoutFile = full
			got, err := w.host.Run(p, "logging", "status")
			if err != nil {
				t.Fatal(err)
			}
			if got.ExitCode != 1 || got.Stderr != "write /dev/stdout: no space left on device\n" {
				t.Errorf("got %+v; want the write error and status 1", got)
			}
		})
	}
}

// Every failure text ends its line, so the shell prompt starts on its own.
func TestTransportFailuresEndTheirLine(t *testing.T) {
	for _, words := range [][]string{
		{"status"}, {"session", "show", "s-1"}, {"download", "-o", "x.log", "s-1"}, {"option"},
	} {
		t.Run(strings.Join(words, " "), func(t *testing.T) {
			w := newWorld(t)
			endpoint := unreachableEndpoint(t)
			w.vars["LOGGING_ENDPOINT"] = endpoint
			got := w.run(append([]string{"logging"}, words...)...)
			if got.ExitCode != 1 || !strings.Contains(got.Stderr, endpoint) ||
				!strings.HasSuffix(got.Stderr, "\n") || strings.Count(got.Stderr, "\n") != 1 {
				t.Errorf("got %+v; want one line naming %s, status 1", got, endpoint)
			}
		})
	}
}

func TestStatusRefusalWithALineEndStaysOnOneLine(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs", fakelog.Reply{Status: 403, Body: []byte("{\"message\":\"no role\"}\n")})
	got := w.run("logging", "status")
	expectResult(t, got, fakecf.Result{
		Stderr:   "Forbidden, error from loggingapi server is {\"message\":\"no role\"}, check your role of the space or try again later.\n",
		ExitCode: 1,
	})
}

func TestMissingFlagValueIsToldOnce(t *testing.T) {
	cases := []struct {
		words []string
		want  string
	}{
		{[]string{"status", "-s", "-e", "2026-12-10"}, "date start is required. \n"},
		{[]string{"download", "-o", "-s", "s-1"}, "Output is required. \n"},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			got := w.run(append([]string{"logging"}, c.words...)...)
			expectResult(t, got, fakecf.Result{Stderr: c.want, ExitCode: 1})
			expectNoRequests(t, w.svc)
		})
	}
}

// With the logs on the standard output, the output holds only logs.
func TestDownloadToStandardOutputKeepsMessagesOffIt(t *testing.T) {
	cases := []struct {
		name  string
		reply fakelog.Reply
		want  fakecf.Result
	}{
		{"refused", fakelog.Reply{Status: 404, Body: []byte("gone")},
			fakecf.Result{Stderr: messageTable("gone"), ExitCode: 1}},
		{"no logs", fakelog.Reply{Header: map[string]string{"Content-Range": "bytes */0"}},
			fakecf.Result{Stderr: "No logs. \n\n"}},
		{"text message", fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain", "Content-Range": "bytes 0-3/4"}, Body: []byte("wait")},
			fakecf.Result{Stderr: messageTable("wait") + "\n"}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/download", c.reply)
			expectResult(t, w.run("logging", "download", "s-1"), c.want)
		})
	}
}

func TestDiscardRefusesADateThatIsNoDate(t *testing.T) {
	for _, c := range []struct {
		words       []string
		flag, value string
	}{
		{[]string{"-s", "2026-02-30"}, "start", "2026-02-30"},
		{[]string{"--end", "yesterday"}, "end", "yesterday"},
		{[]string{"--end", "2017-5-1"}, "end", "2017-5-1"},
		{[]string{"--start="}, "start", ""},
		{[]string{"-s", "-e"}, "start", "-e"},
	} {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			got := w.run(append([]string{"logging", "discard"}, c.words...)...)
			expectResult(t, got, fakecf.Result{
				Stderr:   c.flag + " date \"" + c.value + "\" is not a valid date (YYYY-MM-DD)\n",
				ExitCode: 1,
			})
			expectNoRequests(t, w.svc)
		})
	}
}

func TestUnexpectedArgumentsAreUsageErrors(t *testing.T) {
	cases := []struct {
		words []string
		says  string
	}{
		{[]string{"status", "extra"}, `unexpected argument "extra"`},
		{[]string{"download", "ID1", "ID2"}, `unexpected argument "ID2"`},
		{[]string{"restore", "a", "b"}, `unexpected argument "b"`},
		{[]string{"session", "list", "x", "y"}, `unexpected arguments "x" "y"`},
		{[]string{"download", "ID", "--", "-o", "logs.txt"}, `unexpected arguments "-o" "logs.txt"; options go before the session id`},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			got := w.run(append([]string{"logging"}, c.words...)...)
			prefix := "Incorrect Usage: " + c.says + "\n\nNAME:\n"
			if got.ExitCode != 1 || !strings.HasPrefix(got.Stdout, prefix) || got.Stderr != "" {
				t.Errorf("got %+v; want %q and the help, status 1", got, prefix)
			}
			expectNoRequests(t, w.svc)
		})
	}
}

func TestHelpWorksForHiddenCommands(t *testing.T) {
	for _, name := range []string{"stream", "restore", "usage", "discard"} {
		t.Run(name, func(t *testing.T) {
			w := newWorld(t)
			first := w.run("logging", "help", name)
			if first.ExitCode != 0 || first.Stderr != "" || !strings.HasPrefix(first.Stdout, "NAME:\n   cf logging "+name+" - ") {
				t.Fatalf("help %s: %+v", name, first)
			}
			for _, flag := range []string{"-h", "--help"} {
				expectResult(t, w.run("logging", name, flag), first)
			}
		})
	}
	w := newWorld(t)
	expectResult(t, w.run("logging", "quota", "help"), fakecf.Result{Stdout: quotaHelp})
	expectResult(t, w.run("logging", "quota", "-h"), fakecf.Result{Stdout: quotaHelp})
	usage := w.run("logging", "quota", "help", "usage")
	if usage.ExitCode != 0 || !strings.HasPrefix(usage.Stdout, "NAME:\n   cf logging quota usage - logging quota usage") {
		t.Errorf("quota help usage: %+v", usage)
	}
}

// The variables are read in the order POSIX gives them; an empty one
// gives way to the next.
func TestLocaleFromLcAllThenLcMessagesThenLang(t *testing.T) {
	cases := []struct {
		vars map[string]string
		want fakecf.Result
	}{
		{map[string]string{"LANG": "xx_YY", "LC_MESSAGES": "zh_CN.UTF-8"}, fakecf.Result{Stdout: "再见...\n"}},
		{map[string]string{"LANG": "zh_CN", "LC_MESSAGES": "zh_CN", "LC_ALL": "C.UTF-8"}, fakecf.Result{Stdout: "Bye...\n"}},
		{map[string]string{"LANG": "zh_CN", "LC_MESSAGES": "", "LC_ALL": ""}, fakecf.Result{Stdout: "再见...\n"}},
		{map[string]string{"LANG": "zh_CN", "LC_ALL": "xx"},
			fakecf.Result{Stdout: "Bye...\n", Stderr: "Using en_US because the configured locale is not supported: xx\n"}},
	}
	for _, c := range cases {
		w := newWorld(t)
		for k, v := range c.vars {
			w.vars[k] = v
		}
		expectResult(t, w.run("CLI-MESSAGE-UNINSTALL"), c.want)
	}
}

// The prompt's line is ended when the answer did not end it (a pipe, the
// end of the input), and a declined deletion says nothing was deleted.
func TestDeletePromptEndsItsLine(t *testing.T) {
	cases := []struct {
		name    string
		stdin   string
		deleted bool
	}{
		{"declined from a pipe", "n\n", false},
		{"end of input", "", false},
		{"confirmed from a pipe", "yes\n", true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/spaces", fakelog.JSON(`{"space-a":3}`))
			w.svc.Reply("DELETE", "/v1/logging/logs", fakelog.Reply{Body: []byte("deleted")})
			w.stdin = c.stdin
			got := w.run("logging", "delete", "-s", "2026-12-01", "-e", "2026-12-02")
			after := got.Stdout[strings.Index(got.Stdout, "Are you sure? [y/n]")+len("Are you sure? [y/n]"):]
			want := "\nNothing was deleted.\n"
			if c.deleted {
				want = "\n+---------+---------+\n|  NAME   |  VALUE  |\n+---------+---------+\n| Message | deleted |\n+---------+---------+\n"
			}
			if after != want || got.ExitCode != 0 || got.Stderr != "" {
				t.Errorf("after the prompt %q (status %d, stderr %q), want %q", after, got.ExitCode, got.Stderr, want)
			}
		})
	}
}

// refusal is the one line that tells why the service refused: the status
// text, then the body's "message" member or its first line, cut to 200
// characters.
func refusal(status int, body string) string {
	text := http.StatusText(status)
	if text == "" {
		text = strconv.Itoa(status)
	}
	message := strings.TrimSpace(body)
	var decoded map[string]interface{}
	if json.Unmarshal([]byte(body), &decoded) == nil {
		if m, ok := decoded["message"].(string); ok {
			message = strings.TrimSpace(m)
		}
	}
	if i := strings.IndexByte(message, '\n'); i >= 0 {
		message = strings.TrimSuffix(message[:i], "\r")
	}
	end := 0
	for runes := 0; end < len(message) && runes < 200; runes++ {
		_, size := utf8.DecodeRuneInString(message[end:])
		end += size
	}
	message = message[:end]
	message = strings.TrimSpace(message)
	if message == "" {
		return text
	}
	return text + ": " + message
}
