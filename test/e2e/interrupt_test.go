package e2e

import (
	"bytes"
	"fmt"
	"io"
	"math/rand"
	"os"
	"os/exec"
	"os/signal"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
	"syscall"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// started is a plug-in run the scenario controls while it runs.
type started struct {
	cmd    *exec.Cmd
	stdout bytes.Buffer
	stderr bytes.Buffer
	done   chan error
}

// start runs the plug-in for `words` in `dir` without waiting for it;
// `stdout` nil collects standard output in the run.
func (w *world) start(dir string, stdout io.Writer, words ...string) *started {
	w.t.Helper()
	s := &started{done: make(chan error, 1)}
	s.cmd = exec.Command(pluginBinary, append([]string{w.host.Port()}, words...)...)
	s.cmd.Env = fakecf.Environment(w.t.TempDir(), w.vars)
	s.cmd.Dir = dir
	s.cmd.Stdout = &s.stdout
	if stdout != nil {
		s.cmd.Stdout = stdout
	}
	s.cmd.Stderr = &s.stderr
	if err := s.cmd.Start(); err != nil {
		w.t.Fatal(err)
	}
	go func() { s.done <- s.cmd.Wait() }()
	w.t.Cleanup(func() {
		s.cmd.Process.Kill()
		<-s.done
	})
	return s
}

// wait waits for the run's end and returns how it ended.
func (s *started) wait(t *testing.T) syscall.WaitStatus {
	t.Helper()
	select {
	case err := <-s.done:
		s.done <- err
	case <-time.After(runTimeout):
		t.Fatalf("the plug-in is still running after %v; stderr %s", runTimeout, clip(s.stderr.String()))
	}
	return s.cmd.ProcessState.Sys().(syscall.WaitStatus)
}

// expectInterrupted fails unless the run ended by `signal` or with a failing status.
func expectInterrupted(t *testing.T, status syscall.WaitStatus, signal syscall.Signal) {
	t.Helper()
	if status.Signaled() && status.Signal() == signal {
		return
	}
	if status.Exited() && status.ExitStatus() != 0 {
		return
	}
	t.Errorf("the plug-in ended with %v, want the end by %v or a failing status", status, signal)
}

func TestInterruptKeepsEveryReceivedByte(t *testing.T) {
	// A shell that starts the suite in the background leaves SIGINT
	// ignored, and children inherit that (the plug-in honours an ignored
	// signal, as nohup users expect). While this process catches the
	// signals, the plug-ins it starts begin with the default action.
	caught := make(chan os.Signal, 1)
	signal.Notify(caught, syscall.SIGINT, syscall.SIGTERM)
	defer signal.Stop(caught)
	for _, signal := range []syscall.Signal{syscall.SIGINT, syscall.SIGTERM} {
		for _, command := range []string{"download", "stream"} {
			t.Run(command+" "+signal.String(), func(t *testing.T) {
				w := newWorld(t)
				dir := t.TempDir()
				path := filepath.Join(dir, "logs.txt")
				data := logData(20, 70000)
				header := map[string]string{"Content-Range": "bytes 0-99999/100000"}
				w.svc.Reply("GET", "/v1/logging/logs/"+command, heldReply(header, data))
				run := w.start(dir, nil, "logging", command, "-o", "logs.txt", "id")
				if err := waitFileSize(path, int64(len(data)), 10*time.Second); err != nil {
					t.Fatal(err, run.stderr.String())
				}
				run.cmd.Process.Signal(signal)
				expectInterrupted(t, run.wait(t), signal)
				expectFile(t, path, data)
				stderr := run.stderr.String()
				if command == "stream" {
					if stderr != "Start stream process writing to file logs.txt\n" {
						t.Errorf("stderr %q, want the start line and its line end", stderr)
					}
					return
				}
				// The last line shows every byte, and is ended.
				last := regexp.MustCompile(`^( [^\r\n]*\n)* 68\.36 KiB / 97\.66 KiB   70\.00% ` + speed + ` [0-9]+s\n$`)
				if !last.MatchString(stderr) {
					t.Errorf("stderr %s does not end with %s", clip(stderr), last)
				}
			})
		}
	}
}

func TestClosedPipeEndsTheRunQuietly(t *testing.T) {
	for _, command := range []string{"download", "stream"} {
		t.Run(command, func(t *testing.T) {
			w := newWorld(t)
			data := logData(21, 8<<20)
			w.svc.Reply("GET", "/v1/logging/logs/"+command, fakelog.Reply{Body: data})
			reader, writer, err := os.Pipe()
			if err != nil {
				t.Fatal(err)
			}
			run := w.start(t.TempDir(), writer, "logging", command, "id")
			writer.Close()
			// Like `head -c 100`: read a little, then go away.
			head := make([]byte, 100)
			if _, err := io.ReadFull(reader, head); err != nil {
				t.Fatal(err)
			}
			reader.Close()
			status := run.wait(t)
			expectInterrupted(t, status, syscall.SIGPIPE)
			if !bytes.Equal(head, data[:100]) {
				t.Errorf("the reader got %q, want %q", head, data[:100])
			}
			stderr := run.stderr.String()
			if strings.Contains(strings.ToLower(stderr), "pipe") || strings.Count(stderr, "\n") > 2 {
				t.Errorf("stderr %s, want no complaint about the pipe", clip(stderr))
			}
		})
	}
}

// resumingService serves `data` as a service that honours "SIZE": each
// reply carries the bytes from there on, with their Content-Range, paced
// so that a run can be killed in the middle.
func resumingService(svc *fakelog.Service, data []byte) {
	svc.Handle("GET", downloadPath, func(r fakelog.Request) fakelog.Reply {
		from, err := strconv.Atoi(r.Header.Get("Size"))
		if err != nil || from > len(data) {
			return fakelog.Reply{Status: 416, Body: []byte("bad SIZE")}
		}
		if from == len(data) {
			return fakelog.Reply{Header: map[string]string{"Content-Range": fmt.Sprintf("bytes */%d", len(data))}}
		}
		return fakelog.Reply{
			Header: map[string]string{
				"Content-Range":  fmt.Sprintf("bytes %d-%d/%d", from, len(data)-1, len(data)),
				"Content-Length": strconv.Itoa(len(data) - from),
			},
			Stream: func(w io.Writer, gone <-chan struct{}) {
				rest := data[from:]
				for len(rest) > 0 {
					n := len(rest)
					if n > 16<<10 {
						n = 16 << 10
					}
					if _, err := w.Write(rest[:n]); err != nil {
						return
					}
					rest = rest[n:]
					select {
					case <-gone:
						return
					case <-time.After(time.Millisecond):
					}
				}
			},
		}
	})
}

func TestDownloadResumesToIdenticalBytesAfterKills(t *testing.T) {
	seed := time.Now().UnixNano()
	t.Logf("seed %d", seed)
	random := rand.New(rand.NewSource(seed))
	w := newWorld(t)
	dir := t.TempDir()
	path := filepath.Join(dir, "logs.txt")
	data := logData(seed, 4<<20+random.Intn(1<<20))
	resumingService(w.svc, data)

	kills := 0
	for attempt := 0; attempt < 5; attempt++ {
		var have int64
		if info, err := os.Stat(path); err == nil {
			have = info.Size()
		}
		if have >= int64(len(data)) {
			break
		}
		// Somewhere in what is still missing.
		target := have + 1 + random.Int63n(int64(len(data))-have)
		run := w.start(dir, nil, "logging", "download", "-o", "logs.txt", "id")
		if err := waitFileSize(path, target, 20*time.Second); err != nil {
			t.Fatal(err)
		}
		run.cmd.Process.Signal(syscall.SIGKILL)
		status := run.wait(t)
		if status.Signaled() {
			kills++
		} else if status.ExitStatus() != 0 {
			t.Fatalf("run %d ended with %v; stderr %s", attempt, status, clip(run.stderr.String()))
		}
	}
	if kills == 0 {
		t.Errorf("no run was killed in the middle")
	}
	got := w.runIn(dir, "logging", "download", "-o", "logs.txt", "id")
	if got.ExitCode != 0 {
		t.Errorf("the last run ended with %d; stderr %s", got.ExitCode, clip(got.Stderr))
	}
	if content, err := os.ReadFile(path); err != nil || !bytes.Equal(content, data) {
		t.Errorf("the file holds %d bytes (%v), want the service's %d bytes", len(content), err, len(data))
	}
	var sizes []string
	for _, r := range w.svc.Requests() {
		sizes = append(sizes, r.Header.Get("Size"))
	}
	t.Logf("SIZE of each run: %s", strings.Join(sizes, " "))
}
