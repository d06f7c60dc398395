package e2e

import (
	"bytes"
	"compress/gzip"
	"fmt"
	"io"
	"math/rand"
	"os"
	"path/filepath"
	"reflect"
	"regexp"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Helpers the download, stream and interrupt scenarios share.

const (
	downloadPath = "/v1/logging/logs/download"
	streamPath   = "/v1/logging/logs/stream"
	// The filter body of a command without filter flags.
	emptyFilter = `{"AtAccountLevel":false,"RestoreJobs":"","Type":""}`
)

// logData returns `n` bytes of log-like text, the same for the same seed.
func logData(seed int64, n int) []byte {
	r := rand.New(rand.NewSource(seed))
	var b bytes.Buffer
	for b.Len() < n {
		fmt.Fprintf(&b, "2017-06-14T10:%02d:%02d.%03dZ app[%d] request %08x done in %dms\n",
			r.Intn(60), r.Intn(60), r.Intn(1000), r.Intn(8), r.Uint32(), r.Intn(900))
	}
	return b.Bytes()[:n]
}

// transferWorld starts a world whose service answers `route` with `reply`,
// in a fresh directory holding the file `name` with `existing` (nil: no
// such file). It returns the world, the directory and the file's path.
func transferWorld(t *testing.T, route string, reply fakelog.Reply, name string, existing []byte) (*world, string, string) {
	t.Helper()
	w := newWorld(t)
	dir := t.TempDir()
	path := filepath.Join(dir, name)
	if existing != nil {
		writeFile(t, path, existing)
	}
	w.svc.Reply("GET", route, reply)
	return w, dir, path
}

// expectResultMatching is expectResult with stderr matched by `stderr`
// instead, when that is set.
func expectResultMatching(t *testing.T, got, want fakecf.Result, stderr *regexp.Regexp) {
	t.Helper()
	if stderr != nil {
		if !stderr.MatchString(got.Stderr) {
			t.Errorf("stderr %q does not match %s", got.Stderr, stderr)
		}
		want.Stderr = got.Stderr
	}
	expectResult(t, got, want)
}

// runIn runs the plug-in for `words` with `dir` as its working directory.
func (w *world) runIn(dir string, words ...string) fakecf.Result {
	w.t.Helper()
	p := w.plugin()
	p.Dir = dir
	result, err := w.host.Run(p, words...)
	if err != nil {
		w.t.Fatalf("running %q: %v\nstdout: %s\nstderr: %s", words, err, clip(result.Stdout), clip(result.Stderr))
	}
	return result
}

// onlyRequest returns the one request the service got.
func onlyRequest(t *testing.T, svc *fakelog.Service) fakelog.Request {
	t.Helper()
	reqs := svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	return reqs[0]
}

// expectTransferRequest checks method, path, query, body and the headers a
// download or stream adds; `size` and `output` empty mean "not sent".
func expectTransferRequest(t *testing.T, r fakelog.Request, path, session, size, output string) {
	t.Helper()
	if r.Method != "GET" || r.Path != path || r.RawQuery != "" {
		t.Errorf("request %s %s?%s, want GET %s", r.Method, r.Path, r.RawQuery, path)
	}
	if string(r.Body) != emptyFilter {
		t.Errorf("body %q, want %q", r.Body, emptyFilter)
	}
	expectHeader(t, r, "X-Auth-Token", bareToken)
	expectHeader(t, r, "X-Auth-Project-Id", spaceGuid)
	expectHeader(t, r, "Sessionid", session)
	for _, h := range []struct{ name, value string }{{"Size", size}, {"Output", output}} {
		if h.value == "" {
			if v, ok := r.Header[h.name]; ok {
				t.Errorf("header %s %q sent, want none", h.name, v)
			}
		} else {
			expectHeader(t, r, h.name, h.value)
		}
	}
}

// expectFile compares the whole content of `path`.
func expectFile(t *testing.T, path string, want []byte) {
	t.Helper()
	got, err := os.ReadFile(path)
	if err != nil {
		t.Fatalf("reading %s: %v", path, err)
	}
	if !bytes.Equal(got, want) {
		t.Errorf("%s holds %d bytes %s, want %d bytes %s", filepath.Base(path), len(got), clip(string(got)), len(want), clip(string(want)))
	}
}

func expectNoFile(t *testing.T, path string) {
	t.Helper()
	if _, err := os.Stat(path); !os.IsNotExist(err) {
		t.Errorf("%s exists (%v), want no file", path, err)
	}
}

func writeFile(t *testing.T, path string, data []byte) {
	t.Helper()
	if err := os.WriteFile(path, data, 0o644); err != nil {
		t.Fatal(err)
	}
}

// waitFileSize waits until `path` holds at least `n` bytes.
func waitFileSize(path string, n int64, limit time.Duration) error {
	deadline := time.Now().Add(limit)
	for {
		info, err := os.Stat(path)
		if err == nil && info.Size() >= n {
			return nil
		}
		if time.Now().After(deadline) {
			return fmt.Errorf("%s did not reach %d bytes within %v (%v)", path, n, limit, err)
		}
		time.Sleep(2 * time.Millisecond)
	}
}

// truncatedReply promises `promised` bytes and ends the connection after
// sending `data`, so the client's read fails.
func truncatedReply(status int, data []byte, promised int) fakelog.Reply {
	return fakelog.Reply{
		Status: status,
		Header: map[string]string{"Content-Length": fmt.Sprint(promised)},
		Stream: func(w io.Writer, gone <-chan struct{}) { w.Write(data) },
	}
}

// heldReply sends `data`, then keeps the reply open until the client leaves.
func heldReply(header map[string]string, data []byte) fakelog.Reply {
	return fakelog.Reply{
		Header: header,
		Stream: func(w io.Writer, gone <-chan struct{}) {
			w.Write(data)
			<-gone
		},
	}
}

// expectEqualLists fails when two lists of texts differ.
func expectEqualLists(t *testing.T, what string, got, want []string) {
	t.Helper()
	if !reflect.DeepEqual(got, want) {
		t.Errorf("%s\n got: %q\nwant: %q", what, got, want)
	}
}

// compress returns `data` gzipped as the fake service sends it.
func compress(t *testing.T, data []byte) []byte {
	t.Helper()
	var b bytes.Buffer
	z := gzip.NewWriter(&b)
	if _, err := z.Write(data); err != nil {
		t.Fatal(err)
	}
	if err := z.Close(); err != nil {
		t.Fatal(err)
	}
	return b.Bytes()
}
