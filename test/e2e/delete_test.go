package e2e

import (
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// A preview of what a deletion covers, and its name/value table: rows in
// byte order of the names, numbers cut and right-aligned.
var previewReply = fakelog.JSON(`{"total_size":5.5e3,"space_ids":"s1,s2","log_count":1234}`)

const previewTable = `+------------+-------+
|    NAME    | VALUE |
+------------+-------+
| Log Count  |  1234 |
| Space Ids  | s1,s2 |
| Total Size |  5500 |
+------------+-------+
`

// The question, and the line end written after it when the answer comes
// from a pipe or the input ends; a declined deletion says so.
const (
	prompt   = "Are you sure? [y/n]\n"
	declined = "Nothing was deleted.\n"
)

func announcement(start, end, typ string, accountLevel bool) string {
	return fmt.Sprintf("About to permanently delete logs! start:%s, end:%s, type:%s, at-account-level:%v\n", start, end, typ, accountLevel) +
		"You are about to delete the following logs in the spaces!\n"
}

// messageTable is the name/value table of a deletion answer `text`.
func messageTable(text string) string {
	width := len(text)
	if width < len("VALUE") {
		width = len("VALUE")
	}
	rule := "+---------+" + strings.Repeat("-", width+2) + "+\n"
	spare := width - len("VALUE")
	header := strings.Repeat(" ", spare/2) + "VALUE" + strings.Repeat(" ", spare-spare/2)
	return rule +
		"|  NAME   | " + header + " |\n" +
		rule +
		"| Message | " + fmt.Sprintf("%-*s", width, text) + " |\n" +
		rule
}

// deleteWorld answers the preview with `preview` and a deletion with
// `deletion`, and feeds `answer` to the standard input.
func deleteWorld(t *testing.T, preview, deletion fakelog.Reply, answer string) *world {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs/spaces", preview)
	w.svc.Reply("DELETE", "/v1/logging/logs", deletion)
	w.stdin = answer
	return w
}

// expectDeleteRequests checks the preview and, when `deleted`, the deletion
// that follows it with the very same body bytes; `body` is one of the
// acceptable filter bodies.
func expectDeleteRequests(t *testing.T, svc *fakelog.Service, deleted bool, bodies ...string) {
	t.Helper()
	reqs := svc.Requests()
	want := 1
	if deleted {
		want = 2
	}
	if len(reqs) != want {
		t.Fatalf("%d requests, want %d", len(reqs), want)
	}
	preview := reqs[0]
	if preview.Method != "GET" || preview.Path != "/v1/logging/logs/spaces" || preview.RawQuery != "" {
		t.Errorf("first request %s %s?%s, want GET /v1/logging/logs/spaces", preview.Method, preview.Path, preview.RawQuery)
	}
	matched := false
	for _, b := range bodies {
		matched = matched || string(preview.Body) == b
	}
	if !matched {
		t.Errorf("preview body\n got: %s\nwant: %s", preview.Body, bodies[0])
	}
	for _, r := range reqs {
		expectServiceHeaders(t, r)
		if r.ContentLength != int64(len(r.Body)) {
			t.Errorf("%s: Content-Length %d, body %d bytes", r.Method, r.ContentLength, len(r.Body))
		}
	}
	if deleted {
		d := reqs[1]
		if d.Method != "DELETE" || d.Path != "/v1/logging/logs" || d.RawQuery != "" {
			t.Errorf("second request %s %s?%s, want DELETE /v1/logging/logs", d.Method, d.Path, d.RawQuery)
		}
		if string(d.Body) != string(preview.Body) {
			t.Errorf("deletion body %q differs from the preview's %q", d.Body, preview.Body)
		}
	}
}

func TestDeleteAfterAConfirmingWord(t *testing.T) {
	for _, answer := range []string{"y\n", "yes\n", "yes please\n", "  \tyes\r\n", "yes", "y\tnow\n"} {
		t.Run(fmt.Sprintf("%q", answer), func(t *testing.T) {
			w := deleteWorld(t, previewReply, fakelog.Reply{Body: []byte("ok")}, answer)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run("logging", "delete") })
			want := announcement(before[0], before[1], "*", false) + previewTable + prompt + messageTable("ok")
			if got.Stdout != want {
				want = announcement(after[0], after[1], "*", false) + previewTable + prompt + messageTable("ok")
			}
			expectResult(t, got, fakecf.Result{Stdout: want})
			expectDeleteRequests(t, w.svc, true, filterBody(false, before), filterBody(false, after))
		})
	}
}

func TestDeleteWithoutConfirmationSendsNoDeletion(t *testing.T) {
	for _, answer := range []string{"Y\n", "YES\n", "Yes\n", "n\n", "no\n", "\n", "", "   \n", "\r\n", "ye\n", "yess\n", "\nyes\n", "no yes\n", "\x00yes\n"} {
		t.Run(fmt.Sprintf("%q", answer), func(t *testing.T) {
			w := deleteWorld(t, previewReply, fakelog.Reply{Body: []byte("ok")}, answer)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run("logging", "delete") })
			want := announcement(before[0], before[1], "*", false) + previewTable + prompt + declined
			if got.Stdout != want {
				want = announcement(after[0], after[1], "*", false) + previewTable + prompt + declined
			}
			expectResult(t, got, fakecf.Result{Stdout: want})
			expectDeleteRequests(t, w.svc, false, filterBody(false, before), filterBody(false, after))
		})
	}
}

// A standard input that is closed, not merely empty, is no confirmation.
func TestDeleteWithClosedStandardInputSendsNoDeletion(t *testing.T) {
	w := deleteWorld(t, previewReply, fakelog.Reply{Body: []byte("ok")}, "")
	wrapper := filepath.Join(t.TempDir(), "closed-stdin")
	script := "#!/bin/sh\nexec \"$0.bin\" \"$@\" <&-\n"
	if err := os.WriteFile(wrapper, []byte(script), 0o755); err != nil {
		t.Fatal(err)
	}
	if err := os.Symlink(pluginBinary, wrapper+".bin"); err != nil {
		t.Fatal(err)
	}
	p := w.plugin()
	p.Binary = wrapper
	got, err := w.host.Run(p, "logging", "delete")
	if err != nil {
		t.Fatal(err)
	}
	if got.ExitCode != 0 || got.Stderr != "" || !strings.HasSuffix(got.Stdout, previewTable+prompt+declined) {
		t.Errorf("got %+v; want the prompt last, nothing on stderr, status 0", got)
	}
	expectDeleteRequests(t, w.svc, false, string(w.svc.Requests()[0].Body))
}

func TestDeleteSendsTheFilterOfItsFlags(t *testing.T) {
	cases := []struct {
		words []string
		line  string
		body  string
	}{
		{[]string{"-a", "-s", "2017-06-01", "-e", "2017-06-02", "-t", "syslog"},
			"start:2017-06-01, end:2017-06-02, type:syslog, at-account-level:true",
			`{"AtAccountLevel":true,"End":"2017-06-02","RestoreJobs":"","Start":"2017-06-01","Type":"syslog"}`},
		{[]string{"--start=", "--end", "", "--type=a&b", "--at-account-level=false"},
			"start:, end:, type:a&b, at-account-level:false",
			`{"AtAccountLevel":false,"RestoreJobs":"","Type":"a\u0026b"}`},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := deleteWorld(t, previewReply, fakelog.Reply{Body: []byte("deleted")}, "yes\n")
			got := w.run(append([]string{"logging", "delete"}, c.words...)...)
			want := "About to permanently delete logs! " + c.line + "\n" +
				"You are about to delete the following logs in the spaces!\n" +
				previewTable + prompt + messageTable("deleted")
			expectResult(t, got, fakecf.Result{Stdout: want})
			expectDeleteRequests(t, w.svc, true, c.body)
		})
	}
}

func TestDeletePreviewIsShownWhateverItsStatus(t *testing.T) {
	refused := previewReply
	refused.Status = 403
	cases := []struct {
		name    string
		preview fakelog.Reply
		answer  string
		table   string
		result  fakecf.Result
	}{
		{"refused preview, confirmed", refused, "yes\n", previewTable, fakecf.Result{}},
		{"empty object", fakelog.JSON(`{}`), "y\n", "+------+-------+\n| NAME | VALUE |\n+------+-------+\n+------+-------+\n", fakecf.Result{}},
		{"not JSON, confirmed", fakelog.JSON(`<html>busy</html>`), "y\n", "", fakecf.Result{}},
		// The kept decoding error makes the declined run fail, silently.
		{"not JSON, declined", fakelog.JSON(`<html>busy</html>`), "n\n", "", fakecf.Result{ExitCode: 1}},
		{"a list, declined", fakelog.JSON(`[{"log_count":1}]`), "\n", "", fakecf.Result{ExitCode: 1}},
		{"a list, confirmed", fakelog.JSON(`[{"log_count":1}]`), "yes", "", fakecf.Result{}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := deleteWorld(t, c.preview, fakelog.Reply{Body: []byte("ok")}, c.answer)
			got := w.run("logging", "delete", "-s", "2017-06-01", "-e", "2017-06-15")
			want := c.result
			want.Stdout = announcement("2017-06-01", "2017-06-15", "*", false) + c.table + prompt
			deleted := strings.HasPrefix(c.answer, "y")
			if deleted {
				want.Stdout += messageTable("ok")
			} else {
				want.Stdout += declined
			}
			expectResult(t, got, want)
			expectDeleteRequests(t, w.svc, deleted, `{"AtAccountLevel":false,"End":"2017-06-15","RestoreJobs":"","Start":"2017-06-01","Type":"*"}`)
		})
	}
}

func TestDeleteRefusedShowsTheAnswerAsTheMessage(t *testing.T) {
	cases := []struct {
		status int
		body   string
	}{
		{403, "not allowed: 100% of your role"},
		{500, ""},
		// Only 200 counts as success.
		{204, ""},
	}
	for _, c := range cases {
		t.Run(fmt.Sprint(c.status), func(t *testing.T) {
			w := deleteWorld(t, previewReply, fakelog.Reply{Status: c.status, Body: []byte(c.body)}, "y\n")
			got := w.run("logging", "delete", "-s", "2017-06-01", "-e", "2017-06-15")
			expectResult(t, got, fakecf.Result{
				Stdout:   announcement("2017-06-01", "2017-06-15", "*", false) + previewTable + prompt + messageTable(c.body),
				ExitCode: 1,
			})
		})
	}
}

func TestDeleteWithUnreadableDeletionAnswer(t *testing.T) {
	cut := fakelog.Reply{Header: map[string]string{"Content-Length": "100"}, Body: []byte("partial")}
	refusedCut := cut
	refusedCut.Status = 500
	cases := []struct {
		name   string
		reply  fakelog.Reply
		stderr string
	}{
		// The read error, from the framework.
		{"200", cut, "transfer closed with 93 bytes remaining to read\n"},
		// Only the status text.
		{"500", refusedCut, "Internal Server Error\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := deleteWorld(t, previewReply, c.reply, "y\n")
			got := w.run("logging", "delete", "-s", "2017-06-01", "-e", "2017-06-15")
			expectResult(t, got, fakecf.Result{
				Stdout:   announcement("2017-06-01", "2017-06-15", "*", false) + previewTable + prompt,
				Stderr:   c.stderr,
				ExitCode: 1,
			})
		})
	}
}

func TestDeleteWhenTheServiceCannotBeReached(t *testing.T) {
	w := deleteWorld(t, previewReply, fakelog.Reply{Body: []byte("ok")}, "y\n")
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	expectTransportError(t, w.run("logging", "delete"), endpoint)
	expectNoRequests(t, w.svc)
}
