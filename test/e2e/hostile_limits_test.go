package e2e

import (
	"bufio"
	"bytes"
	"compress/gzip"
	"crypto/tls"
	"debug/elf"
	"fmt"
	"io"
	"net"
	"net/http"
	"os/exec"
	"strings"
	"sync"
	"syscall"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// The most memory a run may take while refusing a hostile reply: far below
// what the reply would cost if held (a GiB and more), far above the plug-in's
// own limit on what it holds. A build with AddressSanitizer keeps freed
// blocks in quarantine and adds its shadow memory, so it is allowed twice
// as much, still half of what an unbounded read would take.
func hostileRSSLimit() int64 {
	sanitizedOnce.Do(func() {
		file, err := elf.Open(pluginBinary)
		if err != nil {
			return
		}
		defer file.Close()
		symbols, _ := file.Symbols()
		dynamic, _ := file.DynamicSymbols()
		for _, symbol := range append(symbols, dynamic...) {
			if symbol.Name == "__asan_init" {
				sanitized = true
				return
			}
		}
	})
	if sanitized {
		return 512 << 20
	}
	return 256 << 20
}

var (
	sanitizedOnce sync.Once
	sanitized     bool
)

var (
	bombOnce  sync.Once
	bombBytes []byte
)

// gzipBomb is four gzip members of 256 MiB of zeros each: about 1 MiB on the
// wire, 1 GiB once inflated.
func gzipBomb(t *testing.T) []byte {
	bombOnce.Do(func() {
		var member bytes.Buffer
		z, _ := gzip.NewWriterLevel(&member, gzip.BestCompression)
		zeros := make([]byte, 1<<20)
		for i := 0; i < 256; i++ {
			z.Write(zeros)
		}
		z.Close()
		bombBytes = bytes.Repeat(member.Bytes(), 4)
	})
	if len(bombBytes) > 2<<20 {
		t.Fatalf("the bomb takes %d bytes on the wire", len(bombBytes))
	}
	return bombBytes
}

// runMeasured runs the plug-in as cf does and returns the result with the
// child's peak resident memory in bytes.
func (w *world) runMeasured(words ...string) (fakecf.Result, int64) {
	w.t.Helper()
	p := w.plugin()
	cmd := exec.Command(p.Binary, append([]string{w.host.Port()}, words...)...)
	cmd.Env, cmd.Stdin = p.Env, p.Stdin
	var stdout, stderr bytes.Buffer
	cmd.Stdout, cmd.Stderr = &stdout, &stderr
	cmd.SysProcAttr = &syscall.SysProcAttr{Setpgid: true}
	if err := cmd.Start(); err != nil {
		w.t.Fatalf("starting the plug-in: %v", err)
	}
	timer := time.AfterFunc(runTimeout, func() { syscall.Kill(-cmd.Process.Pid, syscall.SIGKILL) })
	err := cmd.Wait()
	if !timer.Stop() {
		w.t.Fatalf("plug-in %q still running after %v: killed\nstderr: %s", words, runTimeout, clip(stderr.String()))
	}
	if _, exited := err.(*exec.ExitError); err != nil && !exited {
		w.t.Fatalf("running %q: %v", words, err)
	}
	usage := cmd.ProcessState.SysUsage().(*syscall.Rusage)
	result := fakecf.Result{Stdout: stdout.String(), Stderr: stderr.String(), ExitCode: cmd.ProcessState.ExitCode()}
	return result, usage.Maxrss * 1024
}

func TestGzipBombEndsWithAClearErrorInBoundedMemory(t *testing.T) {
	bomb := gzipBomb(t)
	cases := []struct {
		name   string
		status int
		stderr string
	}{
		{"success", http.StatusOK, "body exceeds the limit of 67108864 bytes\n"},
		{"forbidden", http.StatusForbidden, "Forbidden, body exceeds the limit of 67108864 bytes\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", fakelog.Reply{
				Status: c.status,
				Header: map[string]string{"Content-Type": "application/json", "Content-Encoding": "gzip"},
				Body:   bomb,
			})
			got, rss := w.runMeasured("logging", "status")
			expectResult(t, got, fakecf.Result{Stderr: c.stderr, ExitCode: 1})
			t.Logf("peak memory %d MiB", rss>>20)
			if limit := hostileRSSLimit(); rss > limit {
				t.Errorf("peak memory %d MiB, want at most %d MiB", rss>>20, limit>>20)
			}
		})
	}
}

// rawService answers every connection with bytes no well-behaved server
// would send, over TLS with a certificate the plug-in trusts, and keeps the
// connection open until the plug-in leaves.
type rawService struct {
	listener net.Listener
	wg       sync.WaitGroup
}

func startRaw(t *testing.T, w *world, answer func(conn net.Conn)) *rawService {
	t.Helper()
	cert, err := w.svc.CA.Issue(fakelog.Names...)
	if err != nil {
		t.Fatalf("issuing a certificate: %v", err)
	}
	l, err := tls.Listen("tcp4", "127.0.0.1:0", &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"http/1.1"}})
	if err != nil {
		t.Fatalf("listening: %v", err)
	}
	r := &rawService{listener: l}
	r.wg.Add(1)
	go func() {
		defer r.wg.Done()
		for {
			conn, err := l.Accept()
			if err != nil {
				return
			}
			r.wg.Add(1)
			go func() {
				defer r.wg.Done()
				defer conn.Close()
				// The request head, then the answer.
				reader := bufio.NewReader(conn)
				for {
					line, err := reader.ReadString('\n')
					if err != nil || line == "\r\n" {
						break
					}
				}
				answer(conn)
				io.Copy(io.Discard, conn)
			}()
		}
	}()
	t.Cleanup(func() {
		l.Close()
		r.wg.Wait()
	})
	port := l.Addr().(*net.TCPAddr).Port
	w.configure(func(c *fakecf.Config) {
		*c = fakecf.LoggedIn(fmt.Sprintf("https://api.localhost:%d", port), hostToken)
	})
	return r
}

// endless writes `unit` until the peer stops reading.
func endless(conn net.Conn, unit string) {
	block := []byte(strings.Repeat(unit, (64<<10)/len(unit)+1))
	for {
		if _, err := conn.Write(block); err != nil {
			return
		}
	}
}

func TestMalformedRepliesEndAtOnceWithAClearError(t *testing.T) {
	const (
		inRequest = iota // The request fails: its URL comes first.
		anywhere         // Trailers may be refused with the head or after it.
	)
	cases := []struct {
		name    string
		answer  func(conn net.Conn)
		message string
		where   int
	}{
		{"conflicting lengths on a kept-alive connection", func(conn net.Conn) {
			io.WriteString(conn, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"+
				"Content-Length: 5\r\nContent-Length: 6\r\n\r\nnull\n")
		}, `message cannot contain multiple Content-Length headers; got ["5" "6"]`, inRequest},
		{"endless trailers", func(conn net.Conn) {
			io.WriteString(conn, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"+
				"Transfer-Encoding: chunked\r\n\r\n5\r\nnull\n\r\n0\r\n")
			endless(conn, "X-Trailer: more\r\n")
		}, "reply trailers larger than 1 MiB", anywhere},
		{"huge header line", func(conn net.Conn) {
			io.WriteString(conn, "HTTP/1.1 200 OK\r\nX-Huge: ")
			endless(conn, "h")
		}, "reply header line too long", inRequest},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			raw := startRaw(t, w, c.answer)
			wrapped := fmt.Sprintf("Get \"https://logging.localhost:%d/v1/logging/logs\": %s\n",
				raw.listener.Addr().(*net.TCPAddr).Port, c.message)
			got, rss := w.runMeasured("logging", "status")
			if got.Stderr != wrapped && (c.where == inRequest || got.Stderr != c.message+"\n") {
				t.Errorf("stderr %q, want %q", got.Stderr, wrapped)
			}
			if got.Stdout != "" || got.ExitCode != 1 {
				t.Errorf("stdout %q, status %d; want nothing and 1", got.Stdout, got.ExitCode)
			}
			t.Logf("peak memory %d MiB", rss>>20)
			if limit := hostileRSSLimit(); rss > limit {
				t.Errorf("peak memory %d MiB, want at most %d MiB", rss>>20, limit>>20)
			}
		})
	}
}
