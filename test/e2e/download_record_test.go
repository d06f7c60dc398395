package e2e

import (
	"bytes"
	"errors"
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"syscall"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// The extended attribute in which a download file keeps its session.
const recordAttribute = "user.logging.download"

// recordSession gives the file at `path` the record of a download of
// `session`. Where the file system keeps no user attributes the plug-in
// behaves as before records existed, so there is nothing to give.
func recordSession(t *testing.T, path, session string, complete bool) {
	t.Helper()
	state := "partial "
	if complete {
		state = "complete "
	}
	err := syscall.Setxattr(path, recordAttribute, []byte(state+session), 0)
	if err != nil && !errors.Is(err, syscall.ENOTSUP) {
		t.Fatalf("recording session %s on %s: %v", session, path, err)
	}
}

// recordOf returns the record of the file at `path`, "" when it has none.
func recordOf(t *testing.T, path string) string {
	t.Helper()
	value := make([]byte, 4096)
	n, err := syscall.Getxattr(path, recordAttribute, value)
	if errors.Is(err, syscall.ENODATA) {
		return ""
	}
	if err != nil {
		t.Fatalf("reading the record of %s: %v", path, err)
	}
	return string(value[:n])
}

// needRecords skips a scenario about records when `dir` cannot keep them.
func needRecords(t *testing.T, dir string) {
	t.Helper()
	probe := filepath.Join(dir, ".probe")
	writeFile(t, probe, nil)
	defer os.Remove(probe)
	if err := syscall.Setxattr(probe, "user.probe", []byte("1"), 0); err != nil {
		t.Skipf("%s keeps no user extended attributes (%v)", dir, err)
	}
}

func TestDownloadLeavesFilesOfOthersAlone(t *testing.T) {
	theirs := logData(30, 3000)
	cases := []struct {
		name   string
		record string // "" for none
		want   string
	}{
		{"a stranger's file", "",
			"logs.gz was not written by a download. Session s-B needs a new path.\n"},
		{"another session's complete file", "complete s-A",
			"logs.gz holds session s-A. Session s-B needs a new path.\n"},
		{"another session's partial file", "partial s-A",
			"logs.gz holds session s-A. Session s-B needs a new path.\n"},
		{"a record in another form", "s-B",
			"logs.gz was not written by a download. Session s-B needs a new path.\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, path := transferWorld(t, downloadPath, fakelog.Reply{Body: logData(31, 100)}, "logs.gz", theirs)
			needRecords(t, dir)
			if c.record != "" {
				if err := syscall.Setxattr(path, recordAttribute, []byte(c.record), 0); err != nil {
					t.Fatal(err)
				}
			}
			got := w.runIn(dir, "logging", "download", "-o", "logs.gz", "s-B")
			expectResult(t, got, fakecf.Result{Stderr: c.want, ExitCode: 1})
			expectNoRequests(t, w.svc)
			expectFile(t, path, theirs)
			if r := recordOf(t, path); r != c.record {
				t.Errorf("the record is now %q, want %q", r, c.record)
			}
		})
	}
}

// The record follows the runs: a new file is the session's from its first
// byte, stays partial when the run is killed, resumes with a word about it,
// is complete after the last byte, and is then never fetched again.
func TestDownloadRecordFollowsTheRuns(t *testing.T) {
	w := newWorld(t)
	dir := t.TempDir()
	needRecords(t, dir)
	path := filepath.Join(dir, "logs.gz")
	data := logData(32, 6<<20)
	held := 2747269 // 2.62 MiB
	w.svc.Reply("GET", downloadPath, heldReply(
		map[string]string{"Content-Range": fmt.Sprintf("bytes 0-%d/%d", len(data)-1, len(data))}, data[:held]))
	run := w.start(dir, nil, "logging", "download", "-o", "logs.gz", "s-1")
	if err := waitFileSize(path, int64(held), 10*time.Second); err != nil {
		t.Fatal(err)
	}
	run.cmd.Process.Signal(syscall.SIGKILL)
	run.wait(t)
	if r := recordOf(t, path); r != "partial s-1" {
		t.Fatalf("after the kill the record is %q, want partial s-1", r)
	}

	resumingService(w.svc, data)
	got := w.runIn(dir, "logging", "download", "-o", "logs.gz", "s-1")
	if got.ExitCode != 0 || got.Stdout != "" || !strings.HasPrefix(got.Stderr, "Resuming session s-1 at 2.62 MiB.\n") {
		t.Errorf("status %d, stdout %q, stderr %q; want 0, nothing and the resuming line first", got.ExitCode, got.Stdout, clip(got.Stderr))
	}
	expectProgress(t, got.Stderr, finishedLine(" 3.38 MiB / 3.38 MiB ", " 100.00%"))
	expectFile(t, path, data)
	if r := recordOf(t, path); r != "complete s-1" {
		t.Errorf("after the last byte the record is %q, want complete s-1", r)
	}

	requests := len(w.svc.Requests())
	got = w.runIn(dir, "logging", "download", "-o", "logs.gz", "s-1")
	expectResult(t, got, fakecf.Result{Stdout: fmt.Sprintf("logs.gz already holds all %d bytes of session s-1.\n", len(data))})
	if n := len(w.svc.Requests()); n != requests {
		t.Errorf("%d more requests, want none", n-requests)
	}
	expectFile(t, path, data)
}

// mountWithoutRecords mounts, under a fresh directory, a file system that
// keeps no user extended attributes, and returns the directory; it skips
// when this machine does not let the test mount one.
func mountWithoutRecords(t *testing.T) string {
	t.Helper()
	dir := t.TempDir()
	var tried []string
	for _, m := range []struct{ kind, options string }{{"tmpfs", "nouser_xattr"}, {"ramfs", ""}} {
		if err := syscall.Mount("e2e-"+m.kind, dir, m.kind, 0, m.options); err != nil {
			tried = append(tried, fmt.Sprintf("%s %s: %v", m.kind, m.options, err))
			continue
		}
		t.Cleanup(func() { syscall.Unmount(dir, syscall.MNT_DETACH) })
		probe := filepath.Join(dir, ".probe")
		writeFile(t, probe, nil)
		err := syscall.Setxattr(probe, "user.probe", []byte("1"), 0)
		os.Remove(probe)
		if errors.Is(err, syscall.ENOTSUP) {
			return dir
		}
		syscall.Unmount(dir, syscall.MNT_DETACH)
		tried = append(tried, fmt.Sprintf("%s %s keeps user attributes", m.kind, m.options))
	}
	t.Skipf("no file system without user extended attributes can be mounted here: %s", strings.Join(tried, "; "))
	return ""
}

func TestDownloadWhereTheFileSystemKeepsNoRecord(t *testing.T) {
	dir := mountWithoutRecords(t)
	const note = "The session of logs.txt cannot be recorded or checked on its file system.\n"
	data := logData(33, 1000)
	cases := []struct {
		name     string
		existing []byte
		reply    fakelog.Reply
		size     string
		last     *regexp.Regexp
	}{
		{"new file", nil,
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999/1000"}, Body: data},
			"0", finishedLine(" 1000 B / 1000 B ", " 100.00%")},
		{"existing file, resumed as before", data[:400],
			fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 400-999/1000"}, Body: data[400:]},
			"400", finishedLine(" 600 B / 600 B ", " 100.00%")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			path := filepath.Join(dir, "logs.txt")
			os.Remove(path)
			if c.existing != nil {
				writeFile(t, path, c.existing)
			}
			w := newWorld(t)
			w.svc.Reply("GET", downloadPath, c.reply)
			got := w.runIn(dir, "logging", "download", "-o", "logs.txt", "s-1")
			if got.ExitCode != 0 || got.Stdout != "" || strings.Count(got.Stderr, note) != 1 {
				t.Errorf("status %d, stdout %q, stderr %q; want 0, nothing and the note once", got.ExitCode, got.Stdout, got.Stderr)
			}
			expectProgress(t, strings.Replace(got.Stderr, note, "", 1), c.last)
			expectFile(t, path, data)
			expectTransferRequest(t, onlyRequest(t, w.svc), downloadPath, "s-1", c.size, "logs.txt")
		})
	}
}

func flip(data []byte, at int) []byte {
	out := append([]byte(nil), data...)
	out[at] ^= 0x20
	return out
}

// A compressed download is checked whole before it counts as done: a
// damaged file is kept as it came, named with the first bad byte, stays
// partial, and the run fails.
func TestDownloadChecksCompressedData(t *testing.T) {
	plain := logData(34, 200000)
	gz := compress(t, plain)
	n := len(gz)
	half := n / 2
	// Past the 10-byte header: a byte of the compressed data.
	const dataByte = 40
	cases := []struct {
		name     string
		existing []byte // recorded as partial s-1
		body     []byte
		fault    string // a pattern; "" means the file is whole
		from     int    // the bad byte named is at or after this one
	}{
		{"whole", nil, gz, "", 0},
		{"whole, resumed", gz[:half], gz[half:], "", 0},
		{"several members", nil, append(append([]byte(nil), gz...), compress(t, plain[:500])...), "", 0},
		{"flipped checksum byte", nil, flip(gz, n-7),
			fmt.Sprintf(`at byte %d: its CRC-32 does not match its data`, n-8), n - 8},
		{"flipped length byte", nil, flip(gz, n-2),
			fmt.Sprintf(`at byte %d: its length does not match its data`, n-4), n - 4},
		{"flipped data byte", nil, flip(gz, dataByte), `at byte ([0-9]+): .+`, dataByte},
		{"flipped data byte already on disk", flip(gz, dataByte)[:half], gz[half:], `at byte ([0-9]+): .+`, dataByte},
		{"bytes after the end", nil, append(append([]byte(nil), gz...), "\n"...),
			fmt.Sprintf(`at byte %d: bytes that are not gzip follow the last member`, n), n},
		{"cut short", nil, gz[:n-3], fmt.Sprintf(`at byte %d: the data ends inside a member`, n-3), n - 3},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			reply := fakelog.Reply{
				Header: map[string]string{"Content-Range": fmt.Sprintf("bytes %d-%d/%d", len(c.existing), len(c.existing)+len(c.body)-1, len(c.existing)+len(c.body))},
				Body:   c.body}
			w, dir, path := transferWorld(t, downloadPath, reply, "logs.gz", c.existing)
			needRecords(t, dir)
			if c.existing != nil {
				recordSession(t, path, "s-1", false)
			}
			got := w.runIn(dir, "logging", "download", "-o", "logs.gz", "s-1")
			expectFile(t, path, append(append([]byte(nil), c.existing...), c.body...))
			if c.fault == "" {
				if got.ExitCode != 0 || got.Stdout != "" {
					t.Errorf("status %d, stdout %q, stderr %q; want 0 and nothing", got.ExitCode, got.Stdout, got.Stderr)
				}
				if r := recordOf(t, path); r != "complete s-1" {
					t.Errorf("the record is %q, want complete s-1", r)
				}
				return
			}
			// The finished progress line, then the fault and the closing line feed.
			want := regexp.MustCompile(`[0-9]s\nlogs\.gz fails the gzip check ` + c.fault + `\. The file is kept\.\n$`)
			m := want.FindStringSubmatch(got.Stderr)
			if got.ExitCode != 1 || got.Stdout != "" || m == nil || strings.Contains(got.Stderr, "\r") {
				t.Fatalf("status %d, stdout %q, stderr %q; want 1, nothing and lines ending with %s", got.ExitCode, got.Stdout, got.Stderr, want)
			}
			at := c.from
			if len(m) > 1 {
				fmt.Sscan(m[1], &at)
			}
			if at < c.from || at > len(c.existing)+len(c.body) {
				t.Errorf("the bad byte named is %d, want one from %d to the end", at, c.from)
			}
			if r := recordOf(t, path); r != "partial s-1" {
				t.Errorf("the record is %q, want partial s-1", r)
			}
		})
	}
}

// The check is about files: what goes to the standard output, and what
// the stream command writes, reach the reader untouched and unjudged.
func TestDownloadChecksOnlyFiles(t *testing.T) {
	damaged := flip(compress(t, logData(35, 5000)), 12)
	w := newWorld(t)
	w.svc.Reply("GET", downloadPath, fakelog.Reply{Body: damaged})
	got := w.run("logging", "download", "s-1")
	if got.ExitCode != 0 || !bytes.Equal([]byte(got.Stdout), damaged) {
		t.Errorf("status %d, stdout %d bytes; want 0 and the %d bytes sent", got.ExitCode, len(got.Stdout), len(damaged))
	}

	w, dir, path := transferWorld(t, streamPath, fakelog.Reply{Body: damaged}, "logs.gz", nil)
	got = w.runIn(dir, "logging", "stream", "-o", "logs.gz", "s-1")
	expectResult(t, got, fakecf.Result{Stderr: "Start stream process writing to file logs.gz\n"})
	expectFile(t, path, damaged)
}
