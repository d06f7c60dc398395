package e2e

import (
	"fmt"
	"io"
	"path/filepath"
	"regexp"
	"strings"
	"syscall"
	"testing"
	"time"
	"unsafe"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// winsize is the kernel's struct winsize.
type winsize struct{ Row, Col, Xpixel, Ypixel uint16 }

// resize gives the terminal `columns` columns, as a user dragging the
// window's edge does.
func (p *pty) resize(t *testing.T, columns int) {
	t.Helper()
	size := winsize{Row: 24, Col: uint16(columns)}
	if err := ioctl(p.slave.Fd(), syscall.TIOCSWINSZ, unsafe.Pointer(&size)); err != nil {
		t.Fatalf("resizing the terminal: %v", err)
	}
}

// waitShown waits until what the terminal has received satisfies `done`.
func (p *pty) waitShown(t *testing.T, what string, done func(shown string) bool) {
	t.Helper()
	deadline := time.Now().Add(10 * time.Second)
	for {
		p.mu.Lock()
		shown := p.seen.String()
		p.mu.Unlock()
		if done(shown) {
			return
		}
		if time.Now().After(deadline) {
			t.Fatalf("the terminal never showed %s; it got %s", what, clip(shown))
		}
		time.Sleep(2 * time.Millisecond)
	}
}

// redraws splits what a terminal was shown into the lines drawn on it,
// one after each carriage return or line feed.
func redraws(shown string) []string {
	return strings.FieldsFunc(shown, func(r rune) bool { return r == '\r' || r == '\n' })
}

// expectTerminalProgress checks the progress line as a terminal shows it:
// redraws after carriage returns, the finished line last, then the line
// feeds of the progress line and of the command.
func expectTerminalProgress(t *testing.T, shown, counts, percent string) {
	t.Helper()
	last := regexp.MustCompile(`\r` + regexp.QuoteMeta(counts+percent) + ` ` + speed + ` [0-9]+s *\n\n$`)
	if !strings.HasPrefix(shown, "\r") || !last.MatchString(shown) {
		t.Errorf("the terminal shows %q, not progress redraws ending with %s", clip(shown), last)
	}
}

// The window is made narrower in the middle of a download: every redraw
// fills the terminal's width less one column, the first narrow one comes
// right after the resize, and none is wider after it, whether the data goes
// to a file or to a redirected standard output.
func TestProgressLineFitsAResizedTerminal(t *testing.T) {
	for _, output := range []string{"logs.txt", "-"} {
		t.Run("output "+output, func(t *testing.T) {
			w := newWorld(t)
			dir := t.TempDir()
			data := logData(40, 6<<20)
			release := make(chan struct{})
			defer func() {
				select {
				case <-release:
				default:
					close(release)
				}
			}()
			w.svc.Reply("GET", downloadPath, fakelog.Reply{
				Header: map[string]string{"Content-Range": fmt.Sprintf("bytes 0-%d/%d", len(data)-1, len(data))},
				Stream: func(wr io.Writer, gone <-chan struct{}) {
					wr.Write(data[:len(data)/2])
					select {
					case <-release:
					case <-gone:
						return
					}
					wr.Write(data[len(data)/2:])
				}})
			terminal := openPty(t)
			terminal.resize(t, 100)
			p := w.plugin()
			p.Dir = dir
			p.StderrFile = terminal.slave
			type run struct {
				result fakecf.Result
				err    error
			}
			done := make(chan run, 1)
			go func() {
				result, err := w.host.Run(p, "logging", "download", "-o", output, "s-1")
				done <- run{result, err}
			}()

			halfway := func(width int) func(string) bool {
				return func(shown string) bool {
					lines := redraws(shown)
					if len(lines) == 0 {
						return false
					}
					last := lines[len(lines)-1]
					return len(last) == width && strings.HasPrefix(last, " 3.00 MiB / 6.00 MiB ")
				}
			}
			terminal.waitShown(t, "half the data at 99 columns", halfway(99))
			terminal.resize(t, 40)
			terminal.waitShown(t, "half the data at 39 columns", halfway(39))
			close(release)
			ended := <-done
			shown := terminal.output(t)
			if ended.err != nil || ended.result.ExitCode != 0 {
				t.Fatalf("status %d (%v); stderr %s", ended.result.ExitCode, ended.err, clip(shown))
			}
			if output == "-" {
				if ended.result.Stdout != string(data) {
					t.Errorf("stdout holds %d bytes, want the %d sent", len(ended.result.Stdout), len(data))
				}
			} else {
				expectFile(t, filepath.Join(dir, output), data)
			}

			narrow := false
			for i, line := range redraws(shown) {
				narrow = narrow || len(line) == 39
				if want := map[bool]int{false: 99, true: 39}[narrow]; len(line) != want {
					t.Errorf("redraw %d is %d columns wide, want %d: %q", i, len(line), want, line)
				}
			}
			// At 39 columns the finished line keeps the counts and the percentage.
			finished := "\r 6.00 MiB / 6.00 MiB  100.00%" + strings.Repeat(" ", 10) + "\n\n"
			if !strings.HasSuffix(shown, finished) {
				t.Errorf("the terminal ends with %q, want %q", clip(shown), finished)
			}
		})
	}
}

// Off a terminal the progress line is a log: whole lines, one at each
// five-second mark at most, and the final one.
func TestProgressOffATerminalIsALineEveryFiveSeconds(t *testing.T) {
	data := logData(41, 100000)
	reply := fakelog.Reply{
		Header: map[string]string{"Content-Range": fmt.Sprintf("bytes 0-%d/%d", len(data)-1, len(data))},
		Stream: func(wr io.Writer, gone <-chan struct{}) {
			wr.Write(data[:len(data)/2])
			select {
			case <-time.After(6 * time.Second):
			case <-gone:
				return
			}
			wr.Write(data[len(data)/2:])
		}}
	w, dir, path := transferWorld(t, downloadPath, reply, "logs.txt", nil)
	got := w.runIn(dir, "logging", "download", "-o", "logs.txt", "s-1")
	want := regexp.MustCompile(`^ 48\.83 KiB / 97\.66 KiB   50\.00% ` + speed + ` [0-9]+s\n` +
		` 97\.66 KiB / 97\.66 KiB  100\.00% ` + speed + ` [67]s\n\n$`)
	if got.ExitCode != 0 || got.Stdout != "" || !want.MatchString(got.Stderr) {
		t.Errorf("status %d, stdout %q, stderr %q; want 0, nothing and %s", got.ExitCode, got.Stdout, got.Stderr, want)
	}
	expectFile(t, path, data)
}
