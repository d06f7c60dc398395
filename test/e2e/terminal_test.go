package e2e

import (
	"bytes"
	"fmt"
	"os"
	"regexp"
	"strings"
	"sync"
	"syscall"
	"testing"
	"time"
	"unicode/utf8"
	"unsafe"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// pty is a pseudo-terminal whose slave side a plug-in writes to; everything
// it writes is read from the master side as it comes, so the plug-in never
// blocks on a full terminal.
type pty struct {
	slave *os.File
	done  chan struct{}
	mu    sync.Mutex
	seen  bytes.Buffer // Guarded by mu.
}

func ioctl(fd, request uintptr, arg unsafe.Pointer) error {
	if _, _, errno := syscall.Syscall(syscall.SYS_IOCTL, fd, request, uintptr(arg)); errno != 0 {
		return errno
	}
	return nil
}

// openPty opens a pseudo-terminal with output processing off, so the bytes
// read are exactly the bytes written (no line feed turned into CR LF).
func openPty(t *testing.T) *pty {
	t.Helper()
	master, err := os.OpenFile("/dev/ptmx", os.O_RDWR|syscall.O_NOCTTY, 0)
	if err != nil {
		t.Fatalf("opening /dev/ptmx: %v", err)
	}
	var unlock int32
	if err := ioctl(master.Fd(), syscall.TIOCSPTLCK, unsafe.Pointer(&unlock)); err != nil {
		master.Close()
		t.Fatalf("unlocking the pseudo-terminal: %v", err)
	}
	var number uint32
	if err := ioctl(master.Fd(), syscall.TIOCGPTN, unsafe.Pointer(&number)); err != nil {
		master.Close()
		t.Fatalf("asking the pseudo-terminal's number: %v", err)
	}
	slave, err := os.OpenFile(fmt.Sprintf("/dev/pts/%d", number), os.O_RDWR|syscall.O_NOCTTY, 0)
	if err != nil {
		master.Close()
		t.Fatalf("opening the pseudo-terminal's slave side: %v", err)
	}
	var modes syscall.Termios
	if err := ioctl(slave.Fd(), syscall.TCGETS, unsafe.Pointer(&modes)); err != nil {
		t.Fatalf("reading the terminal modes: %v", err)
	}
	modes.Oflag &^= syscall.OPOST
	if err := ioctl(slave.Fd(), syscall.TCSETS, unsafe.Pointer(&modes)); err != nil {
		t.Fatalf("setting the terminal modes: %v", err)
	}

	p := &pty{slave: slave, done: make(chan struct{})}
	go func() {
		defer close(p.done)
		defer master.Close()
		buffer := make([]byte, 4096)
		for {
			n, err := master.Read(buffer)
			p.mu.Lock()
			p.seen.Write(buffer[:n])
			p.mu.Unlock()
			// EIO once every slave descriptor is closed.
			if err != nil {
				return
			}
		}
	}()
	t.Cleanup(func() { p.slave.Close() })
	return p
}

// output closes the parent's slave side (the plug-in has ended, so that is
// the last one) and returns everything the terminal received.
func (p *pty) output(t *testing.T) string {
	t.Helper()
	p.slave.Close()
	select {
	case <-p.done:
	case <-time.After(10 * time.Second):
		t.Fatalf("the pseudo-terminal did not report its end")
	}
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.seen.String()
}

// runOnTerminal runs `cf <words...>` in `dir` with the stream `which`
// ("stdout" or "stderr") on a pseudo-terminal and the other one piped, and
// returns the result with what the terminal received in that stream's
// place.
func (w *world) runOnTerminal(which, dir string, words ...string) fakecf.Result {
	w.t.Helper()
	terminal := openPty(w.t)
	p := w.plugin()
	p.Dir = dir
	switch which {
	case "stdout":
		p.StdoutFile = terminal.slave
	case "stderr":
		p.StderrFile = terminal.slave
	default:
		w.t.Fatalf("runOnTerminal: no stream %q", which)
	}
	result, err := w.host.Run(p, words...)
	shown := terminal.output(w.t)
	if err != nil {
		w.t.Fatalf("running %q: %v\nstdout: %s\nstderr: %s\nterminal: %s", words, err, clip(result.Stdout), clip(result.Stderr), clip(shown))
	}
	if which == "stdout" {
		result.Stdout = shown
	} else {
		result.Stderr = shown
	}
	return result
}

// runBoth runs `words` once with `which` on a terminal and once with both
// streams piped, each time against a fresh world that `prepare` sets up.
func runBoth(t *testing.T, which string, prepare func(*world), words ...string) (terminal, piped fakecf.Result) {
	t.Helper()
	w := newWorld(t)
	prepare(w)
	terminal = w.runOnTerminal(which, "", words...)
	w = newWorld(t)
	prepare(w)
	piped = w.run(words...)
	return terminal, piped
}

// controlsLeft returns the first thing in `shown` a terminal would act on
// other than a colour sequence, a tab, a line feed or a carriage return
// right before one; "" when there is none.
func controlsLeft(shown string) string {
	rest := colourRE.ReplaceAllString(strings.ReplaceAll(shown, "\r\n", "\n"), "")
	for i, r := range rest {
		switch {
		case r == utf8.RuneError && rest[i] != 0xef:
			if b := rest[i]; b >= 0x80 && b <= 0x9f {
				return fmt.Sprintf("byte %#x at %d", b, i)
			}
		case r == '\t' || r == '\n':
		case r < 0x20 || (r >= 0x7f && r <= 0x9f):
			return fmt.Sprintf("%q at %d", r, i)
		}
	}
	return ""
}

var (
	colourRE  = regexp.MustCompile(`\x1b\[[0-9;]*m`)
	replyHead = regexp.MustCompile(`^HTTP/1\.1 500 Internal Server Error(?:\r\n[^\r\n]+)+$`)
)

// A status list whose cells try every kind of terminal control. Strings in
// JSON reach the plug-in decoded, so C1 controls come as UTF-8 (\u009b).
var hostileStatusReply = fakelog.JSON(`{"LogStatus":[` +
	`{"Date":"2017-06-14","Count":12,"Size":3,"TypesInStr":"\u001b]0;owned\u0007syslog","Searchable":"\u001b[32myes\u001b[0m"},` +
	`{"Date":"2017-06-15","Count":1,"Size":2,"TypesInStr":"a\u001b[2Jb","Searchable":"\u009b1;1Hx\u007f"},` +
	`{"Date":"2017-06-16","Count":4,"Size":5,"TypesInStr":"ok\rFAIL","Searchable":"\u001b]52;c;cm0gLXJm\u001b\\"}]}`)

// On a terminal every cell is escaped and the columns are as wide as the
// escaped text; colour passes. Through a pipe the table is what it always
// was: the bytes as sent, measured with controls taking no room.
func TestStatusTableEscapesControlsOnATerminalOnly(t *testing.T) {
	terminal, piped := runBoth(t, "stdout", func(w *world) {
		w.svc.Reply("GET", "/v1/logging/logs", hostileStatusReply)
	}, "logging", "status")
	expectResult(t, terminal, fakecf.Result{Stdout: "" +
		"+------------+-------+------+----------------------+-------------------------+\n" +
		"|    DATE    | COUNT | SIZE |        TYPES         |       SEARCHABLE        |\n" +
		"+------------+-------+------+----------------------+-------------------------+\n" +
		`| 2017-06-14 |    12 |    3 | \x1b]0;owned\asyslog | ` + "\x1b[32myes\x1b[0m" + `                     |` + "\n" +
		"+------------+-------+------+----------------------+-------------------------+\n" +
		`| 2017-06-15 |     1 |    2 | a\x1b[2Jb            | \u009b1;1Hx\x7f         |` + "\n" +
		"+------------+-------+------+----------------------+-------------------------+\n" +
		`| 2017-06-16 |     4 |    5 | ok\rFAIL             | \x1b]52;c;cm0gLXJm\x1b\ |` + "\n" +
		"+------------+-------+------+----------------------+-------------------------+\n"})
	expectResult(t, piped, fakecf.Result{Stdout: "" +
		"+------------+-------+------+----------------+-----------------+\n" +
		"|    DATE    | COUNT | SIZE |     TYPES      |   SEARCHABLE    |\n" +
		"+------------+-------+------+----------------+-----------------+\n" +
		"| 2017-06-14 |    12 |    3 | \x1b]0;owned\asyslog | \x1b[32myes\x1b[0m             |\n" +
		"+------------+-------+------+----------------+-----------------+\n" +
		"| 2017-06-15 |     1 |    2 | a\x1b[2Jb          | \u009b1;1Hx\x7f           |\n" +
		"+------------+-------+------+----------------+-----------------+\n" +
		"| 2017-06-16 |     4 |    5 | ok             | \x1b]52;c;cm0gLXJm\x1b\\ |\n" +
		"|            |       |      | FAIL           |                 |\n" +
		"+------------+-------+------+----------------+-----------------+\n"})
}

// Bytes no JSON string can carry, as a reply body: an OSC title write, a
// screen clear and a cursor move, a raw C1 byte outside UTF-8 and a UTF-8
// encoded one, colour, a bare carriage return and a CR LF line end.
const hostileText = "\x1b]0;owned\a\x1b[2J\x1b[Hdenied\x9b31m\u0085\x1b[1mbold\x1b[0m\rX\r\n"

// hostileText as a terminal is shown it in running text.
const escapedHostile = `\x1b]0;owned\a\x1b[2J\x1b[Hdenied\x9b31m\u0085` + "\x1b[1mbold\x1b[0m" + `\rX` + "\r\n"

func TestRefusalTextsEscapeControlsOnATerminalOnly(t *testing.T) {
	cases := []struct {
		name   string
		route  string
		words  []string
		format string // the message around the body
	}{
		// The body ends its own line, so the message stays on one.
		{"status", "/v1/logging/logs", []string{"logging", "status"},
			"Forbidden, error from loggingapi server is %s, check your role of the space or try again later.\n"},
		// The reason, then the body's first line.
		{"session show", "/v1/logging/sessions/s-1", []string{"logging", "session", "show", "s-1"},
			"Forbidden: %s\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			terminal, piped := runBoth(t, "stderr", func(w *world) {
				w.svc.Reply("GET", c.route, fakelog.Reply{Status: 403, Body: []byte(hostileText)})
			}, c.words...)
			expectResult(t, terminal, fakecf.Result{Stderr: fmt.Sprintf(c.format, strings.TrimSuffix(escapedHostile, "\r\n")), ExitCode: 1})
			expectResult(t, piped, fakecf.Result{Stderr: fmt.Sprintf(c.format, strings.TrimSuffix(hostileText, "\r\n")), ExitCode: 1})
		})
	}
}

// The reply dump shows the body escaped, its own CR LF framing as it is;
// the dump of a pipe keeps the bytes.
func TestDebugDumpsEscapeControlsOnATerminal(t *testing.T) {
	terminal, piped := runBoth(t, "stderr", func(w *world) {
		w.vars["LOGGING_DEBUG"] = "1"
		w.svc.Reply("GET", "/v1/logging/logs", fakelog.Reply{Status: 500, Body: []byte(hostileText)})
	}, "logging", "status")
	const message = "Internal Server Error, error from loggingapi server is %s, check your role of the space or try again later.\n"
	for _, c := range []struct {
		name   string
		got    fakecf.Result
		body   string
		escape bool
	}{
		{"terminal", terminal, escapedHostile, true},
		{"pipe", piped, hostileText, false},
	} {
		// Stamps made alike; the patterns cannot hold the invalid UTF-8.
		shown := regexp.MustCompile(stamp).ReplaceAllString(c.got.Stderr, "[T] ")
		const start = "[T] Starting DumpResponse\n"
		end := "\r\n\r\n" + c.body + "\n[T] Ending DumpResponse\n" + fmt.Sprintf(message, strings.TrimSuffix(c.body, "\r\n"))
		at := strings.LastIndex(shown, start)
		if c.got.ExitCode != 1 || c.got.Stdout != "" || at < 0 || !strings.HasSuffix(shown, end) ||
			!replyHead.MatchString(shown[at+len(start):len(shown)-len(end)]) {
			t.Errorf("%s: exit status %d, stdout %q, stderr not ending in the reply dump and the message:\n%q",
				c.name, c.got.ExitCode, c.got.Stdout, c.got.Stderr)
		}
		if left := controlsLeft(c.got.Stderr); c.escape && left != "" {
			t.Errorf("%s: the trace still holds %s:\n%q", c.name, left, c.got.Stderr)
		}
	}
}

func TestDownloadMessageEscapedOnATerminal(t *testing.T) {
	terminal, piped := runBoth(t, "stdout", func(w *world) {
		w.svc.Reply("GET", downloadPath, fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain"}, Body: []byte(hostileText)})
	}, "logging", "download", "-o", "out", "s-1")
	expectResult(t, terminal, fakecf.Result{Stdout: "" +
		"+---------+---------------------------------------------------------+\n" +
		"|  NAME   |                          VALUE                          |\n" +
		"+---------+---------------------------------------------------------+\n" +
		`| Message | \x1b]0;owned\a\x1b[2J\x1b[Hdenied\x9b31m\u0085` + "\x1b[1mbold\x1b[0m" + `\rX\r |` + "\n" +
		"|         |                                                         |\n" +
		"+---------+---------------------------------------------------------+\n",
		Stderr: "\n"})
	expectResult(t, piped, fakecf.Result{Stdout: "" +
		"+---------+------------------------------+\n" +
		"|  NAME   |            VALUE             |\n" +
		"+---------+------------------------------+\n" +
		"| Message | \x1b]0;owned\a\x1b[2J\x1b[Hdenied\x9b31m\u0085\x1b[1mbold\x1b[0m\rX\r |\n" +
		"|         |                              |\n" +
		"+---------+------------------------------+\n",
		Stderr: "\n"})
}

// Log data is never the plug-in's to change: whatever reaches a file or a
// terminal is the body byte for byte, and the progress line keeps its own
// carriage returns.
func TestTransferDataPassesUntouched(t *testing.T) {
	var data []byte
	for b := 0; b < 256; b++ {
		data = append(data, byte(b))
	}
	for len(data) < 1000 {
		data = append(data, hostileText...)
	}
	data = data[:1000]
	reply := fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999/1000"}, Body: data}
	cases := []struct {
		name     string
		route    string
		terminal string
		words    []string
	}{
		{"download to a file", downloadPath, "stderr", []string{"logging", "download", "-o", "out", "s-1"}},
		{"download to the terminal", downloadPath, "stdout", []string{"logging", "download", "s-1"}},
		{"stream to the terminal", streamPath, "stdout", []string{"logging", "stream", "s-1"}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w, dir, path := transferWorld(t, c.route, reply, "out", nil)
			got := w.runOnTerminal(c.terminal, dir, c.words...)
			if got.ExitCode != 0 {
				t.Errorf("exit status %d, want 0\nstderr: %q", got.ExitCode, got.Stderr)
			}
			if c.terminal == "stderr" {
				expectFile(t, path, data)
				expectTerminalProgress(t, got.Stderr, " 1000 B / 1000 B ", " 100.00%")
			} else if got.Stdout != string(data) {
				t.Errorf("the terminal got %s, want the body %s", clip(got.Stdout), clip(string(data)))
			}
		})
	}
}

// The host's own error texts are outside text as well.
func TestHostErrorEscapedOnATerminal(t *testing.T) {
	terminal, piped := runBoth(t, "stdout", func(w *world) {
		w.configure(func(config *fakecf.Config) {
			config.IsMinCliVersion = fakecf.BoolAnswer{Err: hostileText}
		})
	}, "logging", "status")
	expectResult(t, terminal, fakecf.Result{Stdout: escapedHostile + "\n", ExitCode: 1})
	expectResult(t, piped, fakecf.Result{Stdout: hostileText + "\n", ExitCode: 1})
}
