package e2e

import (
	"bytes"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

func TestStreamWritesToFilesAndStandardOutput(t *testing.T) {
	data := logData(10, 5000)
	old := logData(11, 1024)
	cases := []struct {
		name     string
		args     []string
		existing []byte // nil: no file
		reply    fakelog.Reply
		size     string
		output   string
		encoding string // Accept-Encoding on the wire; empty: the client's own
		want     fakecf.Result
		file     []byte
	}{
		{"standard output", []string{"id"}, nil, fakelog.Reply{Body: data}, "", "", "",
			fakecf.Result{Stdout: string(data), Stderr: "\n"}, nil},
		{"new file", []string{"-o", "logs.txt", "id"}, nil, fakelog.Reply{Body: data}, "0", "logs.txt", "",
			fakecf.Result{Stderr: "Start stream process writing to file logs.txt\n"}, data},
		{"existing file of 1024 bytes", []string{"-o", "logs.txt", "id"}, old, fakelog.Reply{Body: data}, "1024", "logs.txt", "",
			fakecf.Result{Stderr: "Start stream process appending to file logs.txt\n"}, append(append([]byte(nil), old...), data...)},
		{"existing empty file", []string{"--output", "logs.txt", "id"}, []byte{}, fakelog.Reply{Body: data}, "0", "logs.txt", "",
			fakecf.Result{Stderr: "Start stream process appending to file logs.txt\n"}, data},
		{"relative path travels as typed", []string{"-o", "./sub/../logs.txt", "id"}, nil, fakelog.Reply{Body: data}, "0", "./sub/../logs.txt", "",
			fakecf.Result{Stderr: "Start stream process writing to file ./sub/../logs.txt\n"}, data},
		{"compressed reply decoded without the switch", []string{"-o", "logs.txt", "id"}, nil,
			fakelog.Reply{Body: data, Gzip: true}, "0", "logs.txt", "",
			fakecf.Result{Stderr: "Start stream process writing to file logs.txt\n"}, data},
		{"compressed reply kept with the switch", []string{"--gzip", "-o", "logs.txt", "id"}, old,
			fakelog.Reply{Body: data, Gzip: true}, "1024", "logs.txt", "gzip",
			fakecf.Result{Stderr: "Start stream process appending to file logs.txt\n"}, append(append([]byte(nil), old...), compress(t, data)...)},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, path := transferWorld(t, streamPath, c.reply, "logs.txt", c.existing)
			if err := os.Mkdir(filepath.Join(dir, "sub"), 0o755); err != nil {
				t.Fatal(err)
			}
			got := w.runIn(dir, append([]string{"logging", "stream"}, c.args...)...)
			expectResult(t, got, c.want)
			r := onlyRequest(t, w.svc)
			expectTransferRequest(t, r, streamPath, "id", c.size, c.output)
			if c.encoding != "" {
				expectHeader(t, r, "Accept-Encoding", c.encoding)
			}
			if c.file != nil {
				expectFile(t, path, c.file)
			}
		})
	}
}

func TestStreamWithTheSwitchAppendsCompressedPiecesRunAfterRun(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	first, second := logData(12, 3000), logData(13, 2000)
	reply := first
	w.svc.Handle("GET", streamPath, func(fakelog.Request) fakelog.Reply {
		return fakelog.Reply{Body: reply, Gzip: true}
	})
	w.runIn(dir, "logging", "stream", "--gzip", "-o", "logs.gz", "id")
	reply = second
	got := w.runIn(dir, "logging", "stream", "--gzip", "-o", "logs.gz", "id")
	expectResult(t, got, fakecf.Result{Stderr: "Start stream process appending to file logs.gz\n"})
	expectFile(t, filepath.Join(dir, "logs.gz"), append(compress(t, first), compress(t, second)...))
	reqs := w.svc.Requests()
	if len(reqs) != 2 {
		t.Fatalf("%d requests, want 2", len(reqs))
	}
	expectHeader(t, reqs[0], "Size", "0")
	expectHeader(t, reqs[1], "Size", strconv.Itoa(len(compress(t, first))))
}

func TestStreamFailures(t *testing.T) {
	old := []byte("kept as it was\n")
	cases := []struct {
		name     string
		args     []string
		reply    fakelog.Reply
		want     fakecf.Result
		wantErr  *regexp.Regexp
		requests int
	}{
		{"no session id", []string{"-o", "logs.txt"}, fakelog.Reply{},
			fakecf.Result{Stderr: "Session id is required. \n\n", ExitCode: 1}, nil, 0},
		{"empty session id", []string{"-o", "logs.txt", ""}, fakelog.Reply{},
			fakecf.Result{Stderr: "Session id is required. \n\n", ExitCode: 1}, nil, 0},
		{"empty output, no session id either", []string{"-o", ""}, fakelog.Reply{},
			fakecf.Result{Stderr: "Output is required. \n\n", ExitCode: 1}, nil, 0},
		{"status 404", []string{"-o", "logs.txt", "id"}, fakelog.Reply{Status: 404, Body: []byte("no such session")},
			fakecf.Result{Stderr: "Not Found\nno such session\n", ExitCode: 1}, nil, 1},
		{"unassigned status", []string{"-o", "logs.txt", "id"}, fakelog.Reply{Status: 599, Body: []byte("odd")},
			fakecf.Result{Stderr: "\nodd\n", ExitCode: 1}, nil, 1},
		{"status 500 with an unreadable body", []string{"-o", "logs.txt", "id"}, truncatedReply(500, []byte("bro"), 50),
			fakecf.Result{ExitCode: 1}, regexp.MustCompile(`^Internal Server Error\n[^\n]+\n$`), 1},
		{"reading fails midway", []string{"-o", "logs.txt", "id"}, truncatedReply(200, []byte("more\n"), 50),
			fakecf.Result{ExitCode: 1}, regexp.MustCompile(`^Start stream process appending to file logs.txt\n[^\n]+\n$`), 1},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, path := transferWorld(t, streamPath, c.reply, "logs.txt", old)
			got := w.runIn(dir, append([]string{"logging", "stream"}, c.args...)...)
			expectResultMatching(t, got, c.want, c.wantErr)
			if n := len(w.svc.Requests()); n != c.requests {
				t.Errorf("%d requests, want %d", n, c.requests)
			}
			if c.name == "reading fails midway" {
				expectFile(t, path, append(append([]byte(nil), old...), "more\n"...))
			} else {
				expectFile(t, path, old)
			}
		})
	}
}

func TestStreamFileThatCannotBeOpened(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	w.svc.Reply("GET", streamPath, fakelog.Reply{Body: []byte("data")})
	got := w.runIn(dir, "logging", "stream", "-o", "missing/logs.txt", "id")
	expectResult(t, got, fakecf.Result{
		Stderr:   "Start stream process writing to file missing/logs.txt\nopen missing/logs.txt: no such file or directory\n",
		ExitCode: 1})
	expectTransferRequest(t, onlyRequest(t, w.svc), streamPath, "id", "0", "missing/logs.txt")
}

func TestStreamWritesEachPieceWhileTheReplyIsOpen(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	path := filepath.Join(dir, "logs.txt")
	pieces := [][]byte{logData(14, 100), logData(15, 3000), logData(16, 1)}
	failed := make(chan error, 1)
	w.svc.Reply("GET", streamPath, fakelog.Reply{
		Stream: func(wr io.Writer, gone <-chan struct{}) {
			var total int64
			for _, piece := range pieces {
				wr.Write(piece)
				total += int64(len(piece))
				// The next piece only follows once this one is on disk,
				// as `tail -f` would show it.
				if err := waitFileSize(path, total, 10*time.Second); err != nil {
					failed <- err
					return
				}
			}
			failed <- nil
		}})
	got := w.runIn(dir, "logging", "stream", "-o", "logs.txt", "id")
	if err := <-failed; err != nil {
		t.Error(err)
	}
	expectResult(t, got, fakecf.Result{Stderr: "Start stream process writing to file logs.txt\n"})
	expectFile(t, path, bytes.Join(pieces, nil))
}

func TestStreamReportsAnUnreachableService(t *testing.T) {
	w := newWorld(t)
	w.svc.Close()
	dir := t.TempDir()
	got := w.runIn(dir, "logging", "stream", "-o", "logs.txt", "id")
	want := regexp.MustCompile(fmt.Sprintf(`^Get "https://[a-z.]+:%d/v1/logging/logs/stream": .+\n$`, w.svc.Port()))
	expectResultMatching(t, got, fakecf.Result{ExitCode: 1}, want)
	expectNoFile(t, filepath.Join(dir, "logs.txt"))
}
