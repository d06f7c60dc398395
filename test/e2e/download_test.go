package e2e

import (
	"fmt"
	"io"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const speed = `[0-9]+(\.[0-9]{2} [KMGT]iB| B)/s`

// finishedLine matches the end of a successful download's stderr off a
// terminal: the final progress line (counts, the percentage when the total
// is known, the speed and the elapsed time), its line feed and the
// command's.
func finishedLine(counts, percent string) *regexp.Regexp {
	if percent != "" {
		percent = regexp.QuoteMeta(percent)
	}
	return regexp.MustCompile(`(^|\n)` + regexp.QuoteMeta(counts) + percent + ` ` + speed + ` [0-9]+s\n\n$`)
}

// expectProgress checks that stderr holds whole lines only, as the
// progress line is written off a terminal, ending as `last` says.
func expectProgress(t *testing.T, stderr string, last *regexp.Regexp) {
	t.Helper()
	if strings.Contains(stderr, "\r") || !last.MatchString(stderr) {
		t.Errorf("stderr %q is not whole lines ending with the finished progress line %s", clip(stderr), last)
	}
}

func TestDownloadWritesTheBodyToStandardOutput(t *testing.T) {
	w := newWorld(t)
	data := logData(1, 3000)
	// Standard output has no end to compare the start with: the reply is
	// written wherever it starts.
	w.svc.Reply("GET", downloadPath, fakelog.Reply{
		Header: map[string]string{"Content-Range": "bytes 500-3499/3500", "Content-Type": "application/octet-stream"},
		Body:   data})
	got := w.run("logging", "download", "s-1")
	if got.Stdout != string(data) || got.ExitCode != 0 {
		t.Errorf("stdout %d bytes, status %d; want the %d body bytes and 0", len(got.Stdout), got.ExitCode, len(data))
	}
	expectProgress(t, got.Stderr, finishedLine(" 2.93 KiB / 3.42 KiB ", "  85.71%"))
	r := onlyRequest(t, w.svc)
	expectTransferRequest(t, r, downloadPath, "s-1", "", "")
	expectHeader(t, r, "Accept-Encoding", "gzip")
}

func TestDownloadCreatesAppendsAndStoresBytesAsSent(t *testing.T) {
	data := logData(2, 1000)
	cases := []struct {
		name     string
		existing []byte // nil: no file
		reply    fakelog.Reply
		size     string
		want     []byte
		last     *regexp.Regexp
	}{
		{"new file", nil,
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999/1000"}, Body: data},
			"0", data, finishedLine(" 1000 B / 1000 B ", " 100.00%")},
		{"resumed after 500 bytes", data[:500],
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 500-999/1000"}, Body: data[500:]},
			"500", data, finishedLine(" 500 B / 500 B ", " 100.00%")},
		{"no Content-Range: unknown total", nil,
			fakelog.Reply{Body: data}, "0", data, finishedLine(" 1000 B / ? ", "")},
		{"Content-Range without a slash", nil,
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999"}, Body: data}, "0", data,
			finishedLine(" 1000 B / ? ", "")},
		{"Content-Range without a start", data[:100],
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes */1000"}, Body: data[100:]},
			"100", data, finishedLine(" 900 B / 900 B ", " 100.00%")},
		{"text/plain with a charset is data", nil,
			fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain; charset=utf-8"}, Body: data},
			"0", data, finishedLine(" 1000 B / ? ", "")},
		{"file longer than the total", data,
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 1000-1009/600"}, Body: data[:10]},
			"1000", append(append([]byte(nil), data...), data[:10]...), finishedLine(" 10 B / 600 B ", "   1.67%")},
		{"gzip stored compressed", nil,
			fakelog.Reply{Body: data, Gzip: true}, "0", compress(t, data), nil},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, path := transferWorld(t, downloadPath, c.reply, "logs.gz", c.existing)
			if c.existing != nil {
				recordSession(t, path, "sess", false)
			}
			got := w.runIn(dir, "logging", "download", "--output", "logs.gz", "sess")
			if got.Stdout != "" || got.ExitCode != 0 {
				t.Errorf("stdout %q, status %d; want nothing and 0\nstderr: %q", got.Stdout, got.ExitCode, got.Stderr)
			}
			if c.last != nil {
				expectProgress(t, got.Stderr, c.last)
			}
			expectFile(t, path, c.want)
			expectTransferRequest(t, onlyRequest(t, w.svc), downloadPath, "sess", c.size, "logs.gz")
		})
	}
}

func TestDownloadFailures(t *testing.T) {
	const missingSession = "session id is required.\n"
	notFound := "+---------+-----------------+\n" +
		"|  NAME   |      VALUE      |\n" +
		"+---------+-----------------+\n" +
		"| Message | no such session |\n" +
		"+---------+-----------------+\n"
	cases := []struct {
		name     string
		args     []string
		reply    fakelog.Reply
		existing []byte
		want     fakecf.Result
		wantErr  *regexp.Regexp // replaces want.Stderr when set
		requests int
	}{
		{"no session id", []string{"-o", "out"}, fakelog.Reply{}, nil,
			fakecf.Result{Stderr: missingSession, ExitCode: 1}, nil, 0},
		{"output given as a filter flag", []string{"-o", "-a", "id"}, fakelog.Reply{}, nil,
			fakecf.Result{Stderr: "Output is required. \n", ExitCode: 1}, nil, 0},
		{"empty output", []string{"-o", "", "id"}, fakelog.Reply{}, nil,
			fakecf.Result{Stderr: "Output is required. \n", ExitCode: 1}, nil, 0},
		{"status 404", []string{"-o", "out", "id"},
			fakelog.Reply{Status: 404, Body: []byte("no such session")}, nil,
			fakecf.Result{Stdout: notFound, ExitCode: 1}, nil, 1},
		{"status 404 with an unreadable body", []string{"-o", "out", "id"},
			truncatedReply(404, []byte("no such"), 100), nil,
			fakecf.Result{Stderr: "Not Found\n", ExitCode: 1}, nil, 1},
		{"unassigned status", []string{"-o", "out", "id"},
			fakelog.Reply{Status: 599, Body: []byte("odd")}, nil,
			fakecf.Result{Stdout: "+---------+-------+\n" +
				"|  NAME   | VALUE |\n" +
				"+---------+-------+\n" +
				"| Message | odd   |\n" +
				"+---------+-------+\n", ExitCode: 1}, nil, 1},
		{"total not a number", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-9/ten"}, Body: []byte("0123456789")}, nil,
			fakecf.Result{Stderr: `The total length "ten" in the reply's Content-Range "bytes 0-9/ten" is not a number.` + "\n", ExitCode: 1}, nil, 1},
		{"total overflows", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-9/99999999999999999999"}, Body: []byte("0123456789")}, nil,
			fakecf.Result{Stderr: `The total length "99999999999999999999" in the reply's Content-Range "bytes 0-9/99999999999999999999" is not a number.` + "\n", ExitCode: 1}, nil, 1},
		{"zero total", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-0/0"}}, nil,
			fakecf.Result{Stdout: "No logs. \n", Stderr: "\n"}, nil, 1},
		// With the logs bound for the standard output, the rest goes to stderr.
		{"negative total", []string{"id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-0/-1"}, Body: []byte("x")}, nil,
			fakecf.Result{Stderr: "No logs. \n\n"}, nil, 1},
		{"message for the user", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain"}, Body: []byte("no such session")}, nil,
			fakecf.Result{Stdout: notFound, Stderr: "\n"}, nil, 1},
		{"reply starts before the file's end", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999/1000"}, Body: logData(3, 1000)}, []byte("0123456789"),
			fakecf.Result{Stderr: "The reply starts at byte 0 but out holds 10 bytes; nothing was written to it.\n", ExitCode: 1}, nil, 1},
		{"reply starts after the file's end", []string{"-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 20-999/1000"}, Body: logData(3, 980)}, nil,
			fakecf.Result{Stderr: "The reply starts at byte 20 but out holds 0 bytes; nothing was written to it.\n", ExitCode: 1}, nil, 1},
		{"destination cannot be created", []string{"-o", "missing/out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-9/10"}, Body: []byte("0123456789")}, nil,
			fakecf.Result{Stderr: "open missing/out: no such file or directory\n", ExitCode: 1}, nil, 1},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, out := transferWorld(t, downloadPath, c.reply, "out", c.existing)
			if c.existing != nil {
				recordSession(t, out, "id", false)
			}
			got := w.runIn(dir, append([]string{"logging", "download"}, c.args...)...)
			expectResultMatching(t, got, c.want, c.wantErr)
			if n := len(w.svc.Requests()); n != c.requests {
				t.Errorf("%d requests, want %d", n, c.requests)
			}
			if c.existing != nil {
				expectFile(t, out, c.existing)
			} else {
				expectNoFile(t, out)
			}
		})
	}
}

func TestDownloadKeepsWhatArrivedBeforeACopyFailure(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	w.svc.Reply("GET", downloadPath, truncatedReply(200, []byte("0123456789"), 100))
	got := w.runIn(dir, "logging", "download", "-o", "out", "id")
	// Off a terminal no progress line comes before 5 s: the client's error
	// text and one line feed.
	want := regexp.MustCompile(`^[^\r\n ][^\r\n]*[^\r\n ]\n$`)
	if got.ExitCode != 1 || got.Stdout != "" || !want.MatchString(got.Stderr) {
		t.Errorf("status %d, stdout %q, stderr %q; want 1, nothing and %s", got.ExitCode, got.Stdout, got.Stderr, want)
	}
	expectFile(t, filepath.Join(dir, "out"), []byte("0123456789"))
}

func TestDownloadWritesEachPieceAsItArrives(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	path := filepath.Join(dir, "out")
	first, second := logData(4, 5000), logData(5, 7000)
	failed := make(chan error, 1)
	w.svc.Reply("GET", downloadPath, fakelog.Reply{
		Header: map[string]string{"Content-Range": "bytes 0-11999/12000"},
		Stream: func(wr io.Writer, gone <-chan struct{}) {
			wr.Write(first)
			// The rest only follows once the first piece is on disk.
			failed <- waitFileSize(path, int64(len(first)), 10*time.Second)
			wr.Write(second)
		}})
	got := w.runIn(dir, "logging", "download", "-o", "out", "id")
	if err := <-failed; err != nil {
		t.Error(err)
	}
	if got.ExitCode != 0 {
		t.Errorf("status %d, stderr %q", got.ExitCode, got.Stderr)
	}
	expectFile(t, path, append(append([]byte(nil), first...), second...))
}

func TestDownloadReportsAnUnreachableService(t *testing.T) {
	w := newWorld(t)
	w.svc.Close()
	got := w.run("logging", "download", "-o", filepath.Join(t.TempDir(), "out"), "id")
	want := fmt.Sprintf(`^Get "https://[a-z.]+:%d/v1/logging/logs/download": .+\n$`, w.svc.Port())
	if got.ExitCode != 1 || got.Stdout != "" || !regexp.MustCompile(want).MatchString(got.Stderr) {
		t.Errorf("status %d, stdout %q, stderr %q; want 1, nothing and %s", got.ExitCode, got.Stdout, got.Stderr, want)
	}
}
