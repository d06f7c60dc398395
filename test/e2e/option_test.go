package e2e

import (
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Two spaces with the same retention: the value is shown in both rows, the
// second with the separator blank in front, which the alignment hides.
var retentionReply = fakelog.JSON(`{"LogStatus":[{"SpaceId":"s1","retention":7},{"SpaceId":"s2","retention":7,"Retention":99}]}`)

const retentionTable = `+---------+-----------+
| SPACEID | RETENTION |
+---------+-----------+
| s1      |         7 |
+---------+-----------+
| s2      |         7 |
+---------+-----------+
`

func TestOptionReadsOrSetsTheRetention(t *testing.T) {
	cases := []struct {
		words  []string
		method string
		body   string
	}{
		{nil, "GET", `{"AtAccountLevel":false}`},
		{[]string{"-a"}, "GET", `{"AtAccountLevel":true}`},
		{[]string{"--at-account-level=false"}, "GET", `{"AtAccountLevel":false}`},
		{[]string{"-r", "7", "-a"}, "PUT", `{"AtAccountLevel":true,"Retention":7}`},
		// The default, typed, is a setting.
		{[]string{"--retention", "30"}, "PUT", `{"AtAccountLevel":false,"Retention":30}`},
		{[]string{"--retention=30"}, "PUT", `{"AtAccountLevel":false,"Retention":30}`},
		{[]string{"-r=30", "--at-account-level"}, "PUT", `{"AtAccountLevel":true,"Retention":30}`},
		{[]string{"-retention", "30"}, "PUT", `{"AtAccountLevel":false,"Retention":30}`},
		// Sent as typed, within the signed 64-bit range.
		{[]string{"-r", "0"}, "PUT", `{"AtAccountLevel":false,"Retention":0}`},
		{[]string{"-r", "-1"}, "PUT", `{"AtAccountLevel":false,"Retention":-1}`},
		{[]string{"-r", "9223372036854775807"}, "PUT", `{"AtAccountLevel":false,"Retention":9223372036854775807}`},
		{[]string{"-r", "-9223372036854775808"}, "PUT", `{"AtAccountLevel":false,"Retention":-9223372036854775808}`},
		{[]string{"-r", "9007199254740993"}, "PUT", `{"AtAccountLevel":false,"Retention":9007199254740993}`},
		{[]string{"-r", "0x10"}, "PUT", `{"AtAccountLevel":false,"Retention":16}`},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply(c.method, "/v1/logging/logs/retention", retentionReply)
			got := w.run(append([]string{"logging", "option"}, c.words...)...)
			expectResult(t, got, fakecf.Result{Stdout: retentionTable})
			reqs := w.svc.Requests()
			if len(reqs) != 1 {
				t.Fatalf("%d requests, want 1", len(reqs))
			}
			r := reqs[0]
			if r.Method != c.method || r.Path != "/v1/logging/logs/retention" || r.RawQuery != "" {
				t.Errorf("request %s %s?%s, want %s /v1/logging/logs/retention", r.Method, r.Path, r.RawQuery, c.method)
			}
			if string(r.Body) != c.body || r.ContentLength != int64(len(c.body)) {
				t.Errorf("body %s (Content-Length %d), want %s", r.Body, r.ContentLength, c.body)
			}
			expectServiceHeaders(t, r)
		})
	}
}

// Failures are told on stderr in one line (a refusal with the service's
// reason), or not at all, and the run fails.
func TestOptionFailures(t *testing.T) {
	cases := []struct {
		name   string
		reply  fakelog.Reply
		stderr string
	}{
		{"refused", fakelog.Reply{Status: 403, Body: []byte(`{"message":"not your space"}`)}, "Forbidden: not your space\n"},
		{"unknown status", fakelog.Reply{Status: 599}, "599\n"},
		{"only 200 is success", fakelog.Reply{Status: 201, Body: retentionReply.Body}, refusal(201, string(retentionReply.Body)) + "\n"},
		{"empty list", fakelog.JSON(`{"LogStatus":[]}`), ""},
		{"no list", fakelog.JSON(`{}`), ""},
		{"not JSON", fakelog.JSON(`retention: 7`), ""},
		{"list of numbers", fakelog.JSON(`{"LogStatus":[7]}`), ""},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("PUT", "/v1/logging/logs/retention", c.reply)
			expectResult(t, w.run("logging", "option", "-r", "7"), fakecf.Result{Stderr: c.stderr, ExitCode: 1})
		})
	}
}

func TestOptionWhenTheServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	got := w.run("logging", "option")
	// The client's error on a line of its own.
	if got.ExitCode != 1 || got.Stdout != "" || !strings.Contains(got.Stderr, endpoint) || strings.Index(got.Stderr, "\n") != len(got.Stderr)-1 {
		t.Errorf("got %+v; want the client's error naming %s on one line, status 1", got, endpoint)
	}
}

func TestOptionRetentionOutOfRangeIsAUsageError(t *testing.T) {
	for _, value := range []string{"9223372036854775808", "seven", "7.5", ""} {
		t.Run(value, func(t *testing.T) {
			w := newWorld(t)
			got := w.run("logging", "option", "-r", value)
			if got.ExitCode != 1 || !strings.HasPrefix(got.Stdout, "Incorrect Usage: invalid value \""+value+"\" for flag -r: ") {
				t.Errorf("got %+v; want the usage error for -r", got)
			}
			expectNoRequests(t, w.svc)
		})
	}
}
