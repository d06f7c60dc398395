package fakecf

import (
	"bytes"
	"errors"
	"fmt"
	"io"
	"os"
	"os/exec"
	"regexp"
	"sort"
	"syscall"
	"time"
)

// Plugin describes how to start the plug-in binary.
type Plugin struct {
	Binary string
	// Env is the complete environment of the process; see Environment.
	Env []string
	// Dir is the working directory; empty means the caller's.
	Dir string
	// Stdin feeds the standard input; nil gives an empty one.
	Stdin io.Reader
	// Stdout and Stderr, when set, receive the streams instead of the
	// Result (the simulator passes the terminal through).
	Stdout io.Writer
	Stderr io.Writer
	// StdoutFile and StderrFile, when set, become the process's standard
	// output and error themselves instead of pipes (a pseudo-terminal, so
	// that the plug-in sees a terminal). What goes there is neither in the
	// Result nor scanned for sanitizer reports; the exit status still is.
	StdoutFile *os.File
	StderrFile *os.File
	// Timeout kills the process (and its children) when it runs longer;
	// zero waits forever. With a timeout the process gets a process group of
	// its own, so it no longer belongs to the terminal's foreground group.
	Timeout time.Duration
}

// Result is what one run of the plug-in produced.
type Result struct {
	Stdout   string
	Stderr   string
	ExitCode int
}

// SanitizerExitCode is the exit status scripts/test gives the sanitizers of
// the instrumented builds, apart from the plug-in's own 0 and 1.
const SanitizerExitCode = 66

// sanitizerReport matches the lines that open or sum up a report of
// AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer or
// ThreadSanitizer.
var sanitizerReport = regexp.MustCompile(`(?m)^(==\d+==ERROR: \w+Sanitizer|WARNING: ThreadSanitizer|SUMMARY: \w+Sanitizer|\S+:\d+(:\d+)?: runtime error: )`)

// Run starts the plug-in the way cf starts it for a command line: the host's
// port first, then `words` (for `cf logging status -a` they are "logging",
// "status", "-a").
func (h *Host) Run(p Plugin, words ...string) (Result, error) {
	return p.Exec(append([]string{h.Port()}, words...)...)
}

// Exec starts the binary with exactly `args` after the program name and
// waits for it. The error is set only when the process could not be run,
// had to be killed or left a sanitizer report (by its text on the error
// stream or by SanitizerExitCode): a run that tripped a sanitizer never
// counts as an ordinary failure, whatever a scenario accepts. A non-zero
// exit status is otherwise in the Result.
func (p Plugin) Exec(args ...string) (Result, error) {
	if p.Binary == "" {
		return Result{}, errors.New("no plug-in binary given")
	}
	cmd := exec.Command(p.Binary, args...)
	cmd.Env = p.Env
	cmd.Dir = p.Dir
	if cmd.Env == nil {
		cmd.Env = []string{}
	}
	cmd.Stdin = p.Stdin
	var stdout, stderr, scanned bytes.Buffer
	cmd.Stdout = orBuffer(&stdout, p.Stdout)
	// The error stream is also kept aside for the sanitizer check when it
	// goes to the caller.
	cmd.Stderr = io.MultiWriter(orBuffer(&stderr, p.Stderr), &scanned)
	if p.StdoutFile != nil {
		cmd.Stdout = p.StdoutFile
	}
	if p.StderrFile != nil {
		cmd.Stderr = p.StderrFile
	}
	if p.Timeout > 0 {
		// A group of its own, so a hung plug-in is killed with anything it
		// started.
		cmd.SysProcAttr = &syscall.SysProcAttr{Setpgid: true}
	}
	if err := cmd.Start(); err != nil {
		return Result{}, err
	}

	waited := make(chan error, 1)
	go func() { waited <- cmd.Wait() }()
	var timeout <-chan time.Time
	if p.Timeout > 0 {
		timer := time.NewTimer(p.Timeout)
		defer timer.Stop()
		timeout = timer.C
	}

	var err error
	select {
	case err = <-waited:
	case <-timeout:
		syscall.Kill(-cmd.Process.Pid, syscall.SIGKILL)
		<-waited
		return Result{Stdout: stdout.String(), Stderr: stderr.String(), ExitCode: -1},
			fmt.Errorf("plug-in %q still running after %v: killed", args, p.Timeout)
	}
	result := Result{Stdout: stdout.String(), Stderr: stderr.String()}
	var exitErr *exec.ExitError
	switch {
	case err == nil:
	case errors.As(err, &exitErr):
		result.ExitCode = exitErr.ExitCode()
		if result.ExitCode < 0 {
			return result, fmt.Errorf("plug-in %q ended by %v", args, exitErr)
		}
	default:
		return result, err
	}
	if report := sanitizerReport.Find(scanned.Bytes()); report != nil || result.ExitCode == SanitizerExitCode {
		return result, fmt.Errorf("plug-in %q left a sanitizer report (exit status %d): %q", args, result.ExitCode, report)
	}
	return result, nil
}

func orBuffer(buffer *bytes.Buffer, w io.Writer) io.Writer {
	if w == nil {
		return buffer
	}
	return w
}

// Environment builds a small, controlled environment: PATH, HOME=`home`,
// the sanitizer settings of the caller's own environment (so sanitized
// builds report the same way), its TZ (so a whole run can be repeated in a
// zone far from UTC), and `vars`. Nothing else is inherited: no LANG, no
// LOGGING_ variable, no proxy.
func Environment(home string, vars map[string]string) []string {
	env := []string{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home}
	for _, name := range []string{"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "TZ"} {
		if value, ok := os.LookupEnv(name); ok {
			env = append(env, name+"="+value)
		}
	}
	names := make([]string, 0, len(vars))
	for name := range vars {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		env = append(env, name+"="+vars[name])
	}
	return env
}
