// Command benchtransfer measures the plug-in's download and stream against
// curl over loopback HTTPS from the fake log service, side by side in one
// run, and prints the figures:
//
//	benchtransfer <plugin-binary> [-dir /dev/shm] [-size 512] [-rounds 3] [-rate 0]
//
// Download: the plug-in and curl fetch the same reply of about -size MiB
// into files under -dir (a tmpfs), in alternating rounds; the best wall time
// and the peak RSS of each are shown with their ratio. Three replies: plain
// text, which the plug-in's gzip check only looks at the start of; gzip of
// incompressible bytes, which the check inflates at the speed of copying;
// and gzip of log text, which it inflates at zlib's speed. For gzip, curl
// followed by "gzip -t" (the same assurance by hand) is timed as well.
// -rate caps the service's sending of downloads at that many MiB/s, as a
// link would; loopback alone is faster than most links, which matters when
// the plug-in's check of the file keeps pace with the link but not with
// loopback. Progress: a download
// whose reply stays silent for five seconds, so the process's CPU time is
// the redraw thread's. Stream: peak RSS after 64 MiB and after 2 GiB
// written to /dev/null.
package main

import (
	"bytes"
	"compress/gzip"
	"flag"
	"fmt"
	"io"
	"math/rand"
	"os"
	"os/exec"
	"path/filepath"
	"runtime/debug"
	"strconv"
	"strings"
	"syscall"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const (
	token = "bearer benchmark-token"
	space = "bench-space"
)

// block is repeated to make any amount of body without holding it.
var block = func() []byte {
	b := make([]byte, 1<<20)
	for i := range b {
		b[i] = "0123456789abcdefghijklmnopqrstuvwxyz\n"[i%37]
	}
	return b
}()

// sized serves `n` bytes, from "SIZE" on for downloads.
func sized(n int64, withRange bool) fakelog.Handler {
	return repeated(block, n, withRange, 0)
}

// repeated serves `unit` over and over, `n` bytes in all, from "SIZE" on,
// at `rate` bytes a second at most (0: as fast as it goes).
func repeated(unit []byte, n int64, withRange bool, rate float64) fakelog.Handler {
	return func(r fakelog.Request) fakelog.Reply {
		from, _ := strconv.ParseInt(r.Header.Get("Size"), 10, 64)
		header := map[string]string{"Content-Length": strconv.FormatInt(n-from, 10)}
		if withRange {
			header["Content-Range"] = fmt.Sprintf("bytes %d-%d/%d", from, n-1, n)
		}
		return fakelog.Reply{Header: header, Stream: func(w io.Writer, gone <-chan struct{}) {
			start := time.Now()
			for left := n - from; left > 0; {
				piece := unit[(n-left)%int64(len(unit)):]
				if int64(len(piece)) > left {
					piece = piece[:left]
				}
				if rate > 0 {
					if len(piece) > 64<<10 {
						piece = piece[:64<<10]
					}
					sent := float64(n - from - left)
					time.Sleep(time.Until(start.Add(time.Duration(sent / rate * float64(time.Second)))))
				}
				if _, err := w.Write(piece); err != nil {
					return
				}
				left -= int64(len(piece))
			}
		}}
	}
}

// runner downloads into the file `out` one way and measures it.
type runner struct {
	name string
	run  func(out string) (measure, error)
}

type measure struct {
	wall   time.Duration
	cpu    time.Duration
	maxRSS int64 // KiB
}

func run(cmd *exec.Cmd) (measure, error) {
	start := time.Now()
	err := cmd.Run()
	m := measure{wall: time.Since(start)}
	if cmd.ProcessState != nil {
		usage := cmd.ProcessState.SysUsage().(*syscall.Rusage)
		m.maxRSS = usage.Maxrss
		m.cpu = time.Duration(usage.Utime.Nano() + usage.Stime.Nano())
	}
	if err != nil {
		return m, fmt.Errorf("%s: %v", filepath.Base(cmd.Path), err)
	}
	return m, nil
}

func main() {
	if len(os.Args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: benchtransfer <plugin-binary> [-dir /dev/shm] [-size 512] [-rounds 3] [-rate 0]")
		os.Exit(2)
	}
	binary := os.Args[1]
	flags := flag.NewFlagSet("benchtransfer", flag.ExitOnError)
	dir := flags.String("dir", "/dev/shm", "tmpfs directory for the downloaded files")
	sizeMiB := flags.Int64("size", 512, "download size in MiB")
	rounds := flags.Int("rounds", 3, "alternating rounds of plug-in and curl")
	rate := flags.Float64("rate", 0, "the service's sending rate for downloads in MiB/s (0: unlimited)")
	flags.Parse(os.Args[2:])
	if err := bench(binary, *dir, *sizeMiB<<20, *rounds, *rate*(1<<20)); err != nil {
		fmt.Fprintln(os.Stderr, "benchtransfer:", err)
		os.Exit(1)
	}
}

func bench(binary, dir string, size int64, rounds int, rate float64) error {
	svc, err := fakelog.Start()
	if err != nil {
		return err
	}
	defer svc.Close()
	svc.Handle("GET", "/v1/logging/logs/stream", func(r fakelog.Request) fakelog.Reply {
		n, _ := strconv.ParseInt(r.Header.Get("Sessionid"), 10, 64)
		return sized(n, false)(r)
	})
	host, err := fakecf.Start(fakecf.LoggedIn(svc.URL("127.0.0.1"), token))
	if err != nil {
		return err
	}
	defer host.Close()
	home, err := os.MkdirTemp("", "benchtransfer-")
	if err != nil {
		return err
	}
	defer os.RemoveAll(home)
	env := fakecf.Environment(home, map[string]string{
		"SSL_CERT_FILE":    svc.CAFile,
		"LOGGING_ENDPOINT": svc.URL("127.0.0.1"),
		"LOGGING_TOKEN":    strings.TrimPrefix(token, "bearer "),
		"LOGGING_SPACE":    space,
	})
	// Straight to /dev/null: a pipe would add a copying goroutine's work.
	null, err := os.OpenFile(os.DevNull, os.O_WRONLY, 0)
	if err != nil {
		return err
	}
	defer null.Close()
	plugin := func(stdout io.Writer, words ...string) *exec.Cmd {
		cmd := exec.Command(binary, append([]string{host.Port(), "logging"}, words...)...)
		cmd.Env = env
		cmd.Stdout = stdout
		cmd.Stderr = null
		return cmd
	}
	curl := func(out string) *exec.Cmd {
		cmd := exec.Command("curl", "-sS", "--fail", "--cacert", svc.CAFile, "-o", out,
			"-H", "X-Auth-Token: "+strings.TrimPrefix(token, "bearer "),
			"-H", "X-Auth-Project-Id: "+space, "-H", "Content-Type: application/json",
			"-H", "Sessionid: bench", "-H", "Size: 0", "-H", "Output: "+out,
			"-H", "Accept-Encoding: gzip", "-X", "GET",
			"--data-binary", `{"AtAccountLevel":false,"RestoreJobs":"","Type":""}`,
			svc.URL("127.0.0.1")+"/v1/logging/logs/download")
		cmd.Stderr = os.Stderr
		return cmd
	}
	kinds := []struct {
		name string
		unit []byte
		gzip bool
	}{
		{"plain text", block, false},
		{"gzip of incompressible bytes", gzipped(incompressible(1<<20), gzip.NoCompression), true},
		{"gzip of log text", gzipped(logText(4<<20), gzip.DefaultCompression), true},
	}
	// A child's peak RSS starts from this process's at its start: give
	// back what making the replies took.
	debug.FreeOSMemory()
	os.WriteFile("/proc/self/clear_refs", []byte("5"), 0)
	for _, kind := range kinds {
		// Whole gzip members only, or the plug-in rightly refuses the file.
		n := size / int64(len(kind.unit)) * int64(len(kind.unit))
		if !kind.gzip {
			n = size
		}
		svc.Handle("GET", "/v1/logging/logs/download", repeated(kind.unit, n, true, rate))
		runners := []runner{
			{"plug-in", func(out string) (measure, error) { return run(plugin(null, "download", "-o", out, "bench")) }},
			{"curl", func(out string) (measure, error) { return run(curl(out)) }},
		}
		if kind.gzip {
			runners = append(runners, runner{"curl + gzip -t", func(out string) (measure, error) {
				fetched, err := run(curl(out))
				if err != nil {
					return fetched, err
				}
				tested, err := run(exec.Command("gzip", "-t", out))
				fetched.wall += tested.wall
				fetched.cpu += tested.cpu
				return fetched, err
			}})
		}
		mib := float64(n) / (1 << 20)
		link := "loopback"
		if rate > 0 {
			link = fmt.Sprintf("a %.0f MiB/s link", rate/(1<<20))
		}
		fmt.Printf("download of %.0f MiB of %s over %s (HTTPS) into %s, best of %d rounds\n", mib, kind.name, link, dir, rounds)
		best := make([]measure, len(runners))
		for round := 0; round < rounds; round++ {
			for i, r := range runners {
				out := filepath.Join(dir, "benchtransfer-"+strings.ReplaceAll(r.name, " ", ""))
				os.Remove(out)
				m, err := r.run(out)
				info, statErr := os.Stat(out)
				os.Remove(out)
				if err != nil {
					return fmt.Errorf("%s: %v", r.name, err)
				}
				if statErr != nil || info.Size() != n {
					return fmt.Errorf("%s wrote %v bytes (%v), want %d", r.name, info, statErr, n)
				}
				if round == 0 || m.wall < best[i].wall {
					best[i].wall, best[i].cpu = m.wall, m.cpu
				}
				if m.maxRSS > best[i].maxRSS {
					best[i].maxRSS = m.maxRSS
				}
			}
		}
		for i, r := range runners {
			fmt.Printf("  %-15s %8.1f MiB/s  wall %6.3fs  cpu %6.3fs  peak RSS %6.1f MiB\n", r.name,
				mib/best[i].wall.Seconds(), best[i].wall.Seconds(), best[i].cpu.Seconds(), float64(best[i].maxRSS)/1024)
		}
		fmt.Printf("  throughput ratio plug-in/curl %.3f (goal >= 0.95); RSS difference %+.1f MiB (goal <= +4)\n",
			best[1].wall.Seconds()/best[0].wall.Seconds(), float64(best[0].maxRSS-best[1].maxRSS)/1024)
		if kind.gzip {
			fmt.Printf("  throughput ratio plug-in/(curl + gzip -t) %.3f\n", best[2].wall.Seconds()/best[0].wall.Seconds())
		}
	}

	// Two replies silent but for their last bytes, short and long: the
	// difference in CPU time over the difference in wall time is the redraw
	// thread's share, free of the start-up and the request both runs pay.
	var silent [2]measure
	for i, silence := range []time.Duration{200 * time.Millisecond, 5 * time.Second} {
		silence := silence
		svc.Handle("GET", "/v1/logging/logs/download", func(fakelog.Request) fakelog.Reply {
			return fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-999/1000"},
				Stream: func(w io.Writer, gone <-chan struct{}) {
					select {
					case <-gone:
					case <-time.After(silence):
						w.Write(block[:1000])
					}
				}}
		})
		idle := filepath.Join(dir, "benchtransfer-idle")
		m, err := run(plugin(null, "download", "-o", idle, "bench"))
		os.Remove(idle)
		if err != nil {
			return err
		}
		silent[i] = m
	}
	cpu, wall := silent[1].cpu-silent[0].cpu, silent[1].wall-silent[0].wall
	fmt.Printf("progress redraw: %.2f%% of one core (%.3fs more CPU over %.1fs more of a silent reply; goal < 2%%)\n",
		100*cpu.Seconds()/wall.Seconds(), cpu.Seconds(), wall.Seconds())

	var rss [2]int64
	for i, n := range []int64{64 << 20, 2 << 30} {
		m, err := run(plugin(null, "stream", strconv.FormatInt(n, 10)))
		if err != nil {
			return err
		}
		rss[i] = m.maxRSS
		fmt.Printf("stream of %5.0f MiB to /dev/null: peak RSS %6.1f MiB (%.0f MiB/s)\n",
			float64(n)/(1<<20), float64(m.maxRSS)/1024, float64(n)/(1<<20)/m.wall.Seconds())
	}
	fmt.Printf("  stream RSS difference 2 GiB - 64 MiB: %+.2f MiB (goal within 1)\n", float64(rss[1]-rss[0])/1024)
	return nil
}

// incompressible returns `n` bytes that no compressor can shrink.
func incompressible(n int) []byte {
	b := make([]byte, n)
	rand.New(rand.NewSource(1)).Read(b)
	return b
}

// logText returns `n` bytes of log lines with the variety of real ones:
// times, instances, request ids and durations.
func logText(n int) []byte {
	r := rand.New(rand.NewSource(2))
	var b bytes.Buffer
	for b.Len() < n {
		fmt.Fprintf(&b, "2017-06-14T10:%02d:%02d.%03dZ app[%d] GET /v1/orders/%d 200 request %08x done in %dms\n",
			r.Intn(60), r.Intn(60), r.Intn(1000), r.Intn(8), r.Intn(100000), r.Uint32(), r.Intn(900))
	}
	return b.Bytes()[:n]
}

// gzipped returns `data` as one gzip member.
func gzipped(data []byte, level int) []byte {
	var b bytes.Buffer
	z, _ := gzip.NewWriterLevel(&b, level)
	z.Write(data)
	z.Close()
	return b.Bytes()
}
