package e2e

import (
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Whatever the service sends, the plug-in ends on its own with status 0 or
// 1: no crash, no hang (the runner kills it after a deadline).
func TestHostileAnswersNeverCrashTheStatusCommand(t *testing.T) {
	deep := strings.Repeat("[", 100000) + strings.Repeat("]", 100000)
	cases := []struct {
		name  string
		reply fakelog.Reply
	}{
		{"deeply nested value", fakelog.JSON(`{"LogStatus":[{"Date":"2017-06-14","Count":` + deep + `}]}`)},
		{"deeply nested answer", fakelog.JSON(deep)},
		{"length larger than the body", fakelog.Reply{Header: map[string]string{"Content-Length": "999999999999"}, Body: []byte(`{"LogStatus":[`)}},
		{"huge number", fakelog.JSON(`{"LogStatus":[{"Date":"2017-06-14","Count":1e308,"Size":-1e308}]}`)},
		{"invalid UTF-8", fakelog.JSON("{\"LogStatus\":[{\"Date\":\"\xff\xfe\",\"TypesInStr\":\"\xc3\"}]}")},
		{"wide cell", fakelog.JSON(`{"LogStatus":[{"Date":"` + strings.Repeat("x", 200000) + `"}]}`)},
		{"many words", fakelog.JSON(`{"LogStatus":[{"Date":"2017-06-14","TypesInStr":"` + strings.Repeat("ab ", 50000) + `"}]}`)},
		{"error with a large body", fakelog.Reply{Status: 500, Body: []byte(strings.Repeat("e", 1<<20))}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", c.reply)
			start := time.Now()
			got := w.run("logging", "status")
			t.Logf("%v, %d bytes out, %d bytes err", time.Since(start), len(got.Stdout), len(got.Stderr))
			if got.ExitCode != 0 && got.ExitCode != 1 {
				t.Errorf("exit status %d; stderr %.300q", got.ExitCode, got.Stderr)
			}
			if got.ExitCode == 1 && got.Stderr == "" {
				t.Errorf("failed without saying why")
			}
		})
	}
}

func TestHostileHostAnswersNeverCrash(t *testing.T) {
	huge := strings.Repeat("h", 4<<20)
	cases := []struct {
		name   string
		change func(*fakecf.Config)
	}{
		{"every query fails", func(c *fakecf.Config) {
			c.HasSpace.Err, c.CallCoreCommand.Err, c.GetOutputAndReset.Err = "no", "no", "no"
			c.HasAPIEndpoint.Err, c.ApiEndpoint.Err, c.AccessToken.Err, c.GetCurrentSpace.Err = "no", "no", "no", "no"
		}},
		{"huge login output", func(c *fakecf.Config) {
			c.HasSpace.Value = false
			c.GetOutputAndReset.Value = []string{huge, huge}
		}},
		{"huge token", func(c *fakecf.Config) { c.AccessToken.Value = "bearer " + huge }},
		{"endpoint with control characters", func(c *fakecf.Config) { c.ApiEndpoint.Value = "https://api.\r\nlocalhost\x00:1" }},
		{"huge error text", func(c *fakecf.Config) { c.HasSpace.Err = huge }},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.configure(c.change)
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			got := w.run("logging", "status")
			if got.ExitCode != 0 && got.ExitCode != 1 {
				t.Errorf("exit status %d; stderr %.300q", got.ExitCode, got.Stderr)
			}
			if got.ExitCode == 0 && got.Stdout != statusTable {
				t.Errorf("succeeded with stdout %.300q", got.Stdout)
			}
		})
	}
}
