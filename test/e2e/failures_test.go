package e2e

import (
	"net/http"
	"os"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Failures a script can trust: a run that did not do its job ends non-zero,
// every message ends its line, says its piece once, and data streams carry
// only data.

func TestAuthWithoutATokenFailsAfterTheTable(t *testing.T) {
	cases := []struct {
		name  string
		setup func(w *world)
		why   string
	}{
		{"refused", func(w *world) {
			w.svc.Reply("POST", "/login", fakelog.Reply{Status: http.StatusUnauthorized, Body: []byte(`{"message":"no"}`)})
		}, "Unauthorized"},
		{"answer without a token", func(w *world) {
			w.svc.Reply("POST", "/login", fakelog.JSON(`{"token":"x"}`))
		}, "the answer holds no logging token"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			c.setup(w)
			got := w.run("logging", "auth")
			if got.ExitCode != 1 || !strings.Contains(got.Stdout, "| Logging Token   |") {
				t.Errorf("got %+v; want the four-row table and status 1", got)
			}
			if want := "could not get a logging token: " + c.why + "\n"; got.Stderr != want {
				t.Errorf("stderr %q, want %q", got.Stderr, want)
			}
		})
	}
	t.Run("service unreachable", func(t *testing.T) {
		w := newWorld(t)
		endpoint := unreachableEndpoint(t)
		w.vars["LOGGING_ENDPOINT"] = endpoint
		got := w.run("logging", "auth")
		if got.ExitCode != 1 || !strings.HasPrefix(got.Stderr, "could not get a logging token: ") ||
			!strings.Contains(got.Stderr, endpoint) || strings.Count(got.Stderr, "\n") != 1 || !strings.HasSuffix(got.Stderr, "\n") {
			t.Errorf("got %+v; want one line naming %s, status 1", got, endpoint)
		}
	})
}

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

func TestFailedStandardOutputIsAFailure(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs", statusReply)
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
		err   string
		code  int
	}{
		{"refused", fakelog.Reply{Status: 404, Body: []byte("gone")}, "| Message | gone |", 1},
		{"no logs", fakelog.Reply{Header: map[string]string{"Content-Range": "bytes */0"}}, "No logs. \n", 0},
		{"text message", fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain", "Content-Range": "bytes 0-3/4"}, Body: []byte("wait")}, "| Message | wait |", 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/download", c.reply)
			got := w.run("logging", "download", "s-1")
			if got.Stdout != "" || !strings.Contains(got.Stderr, c.err) || got.ExitCode != c.code {
				t.Errorf("got %+v; want nothing on stdout, %q on stderr, status %d", got, c.err, c.code)
			}
		})
	}
}

func TestDiscardRefusesADateThatIsNoDate(t *testing.T) {
	for _, c := range []struct{ flag, value string }{
		{"start", "2026-02-30"}, {"end", "yesterday"}, {"start", ""},
	} {
		t.Run(c.flag+"="+c.value, func(t *testing.T) {
			w := newWorld(t)
			got := w.run("logging", "discard", "--"+c.flag, c.value)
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
		{[]string{"download", "ID", "-o", "logs.txt"}, `unexpected arguments "-o" "logs.txt"; options go before the session id`},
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

func TestLocaleNamesAsSystemsWriteThem(t *testing.T) {
	cases := []struct {
		vars map[string]string
		warn bool
		lang string // a word the chosen catalogue shows in the help
	}{
		{map[string]string{"LANG": "C.UTF-8"}, false, "USAGE:"},
		{map[string]string{"LANG": "C.utf8"}, false, "USAGE:"},
		{map[string]string{"LANG": "POSIX"}, false, "USAGE:"},
		{map[string]string{"LANG": "en_GB.UTF-8"}, false, "USAGE:"},
		{map[string]string{"LANG": "xx_YY.UTF-8"}, true, "USAGE:"},
	}
	for _, c := range cases {
		t.Run(c.vars["LANG"], func(t *testing.T) {
			w := newWorld(t)
			for k, v := range c.vars {
				w.vars[k] = v
			}
			got := w.run("logging", "--help")
			warned := strings.HasPrefix(got.Stderr, "Using en_US because the configured locale is not supported: ")
			if warned != c.warn || got.ExitCode != 0 || !strings.Contains(got.Stdout, c.lang) {
				t.Errorf("got %+v; want warning %v", got, c.warn)
			}
		})
	}
	// The traditional and simplified catalogues differ in the usage text of
	// the application; each locale name reaches its own.
	texts := map[string]string{}
	for _, lang := range []string{"zh_TW.UTF-8", "zh_HK.UTF-8", "zh_Hant", "zh_CN.UTF-8", "zh_SG.UTF-8", "zh_Hans"} {
		w := newWorld(t)
		w.vars["LANG"] = lang
		got := w.run("logging", "--help")
		if got.Stderr != "" || got.ExitCode != 0 {
			t.Errorf("%s: %+v", lang, got)
		}
		texts[lang] = got.Stdout
	}
	if texts["zh_TW.UTF-8"] != texts["zh_Hant"] || texts["zh_HK.UTF-8"] != texts["zh_Hant"] ||
		texts["zh_CN.UTF-8"] != texts["zh_Hans"] || texts["zh_SG.UTF-8"] != texts["zh_Hans"] ||
		texts["zh_Hans"] == texts["zh_Hant"] {
		t.Errorf("Chinese locales did not reach their catalogues")
	}
	w := newWorld(t)
	w.vars["LANG"] = "xx_YY"
	w.vars["LC_MESSAGES"] = "zh_TW.UTF-8"
	if got := w.run("logging", "--help"); got.Stderr != "" || got.Stdout != texts["zh_Hant"] {
		t.Errorf("LC_MESSAGES before LANG: %+v", got)
	}
	w.vars["LC_ALL"] = "zh_CN.UTF-8"
	if got := w.run("logging", "--help"); got.Stderr != "" || got.Stdout != texts["zh_Hans"] {
		t.Errorf("LC_ALL before LC_MESSAGES: %+v", got)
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
