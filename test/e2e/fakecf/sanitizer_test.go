package fakecf

import (
	"os"
	"strings"
	"testing"
)

// A plug-in run that tripped a sanitizer is an error of the run, never an
// ordinary failure a scenario could accept; the plug-in's own failures stay
// results.
func TestExecRejectsSanitizerReports(t *testing.T) {
	cases := []struct {
		name   string
		script string
		report bool
	}{
		{"address report", `echo "==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020" >&2; exit 1`, true},
		{"leak report", `echo "=================================================================" >&2; echo "==12==ERROR: LeakSanitizer: detected memory leaks" >&2; exit 1`, true},
		{"undefined behaviour", `echo "src/plugin/render.cpp:41:7: runtime error: signed integer overflow" >&2; exit 1`, true},
		{"thread report", `echo "WARNING: ThreadSanitizer: data race (pid=99)" >&2; exit 0`, true},
		{"summary only", `echo "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior x.cpp:1:2" >&2; exit 0`, true},
		{"sanitizer status without text", `exit 66`, true},
		{"ordinary failure", `echo "Internal Server Error, error from loggingapi server is boom" >&2; exit 1`, false},
		{"server text that looks alike", `echo "server said: runtime error: ERROR: AddressSanitizer" >&2; exit 1`, false},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			p := Plugin{Binary: "/bin/sh", Env: Environment(t.TempDir(), nil)}
			got, err := p.Exec("-c", c.script)
			if c.report && (err == nil || !strings.Contains(err.Error(), "sanitizer")) {
				t.Errorf("error %v, want a sanitizer report; result %+v", err, got)
			}
			if !c.report && err != nil {
				t.Errorf("error %v, want none", err)
			}
		})
	}
}

// The report is found even when the error stream goes to the caller, as in
// the simulator.
func TestExecRejectsSanitizerReportsOnPassedThroughStreams(t *testing.T) {
	var stderr strings.Builder
	p := Plugin{Binary: "/bin/sh", Stderr: &stderr}
	_, err := p.Exec("-c", `echo "==7==ERROR: AddressSanitizer: SEGV" >&2; exit 1`)
	if err == nil {
		t.Errorf("no error for a sanitizer report")
	}
	if !strings.Contains(stderr.String(), "AddressSanitizer") {
		t.Errorf("the caller's stream got %q", stderr.String())
	}
}

// The plug-in sees the caller's sanitizer settings and zone, and nothing
// else of the caller's environment.
func TestEnvironmentPassesSanitizerSettingsAndZone(t *testing.T) {
	t.Setenv("ASAN_OPTIONS", "exitcode=66")
	t.Setenv("UBSAN_OPTIONS", "halt_on_error=1")
	t.Setenv("TZ", "America/Los_Angeles")
	t.Setenv("LANG", "de_DE.UTF-8")
	for _, name := range []string{"LSAN_OPTIONS", "TSAN_OPTIONS"} {
		t.Setenv(name, "") // restored at the end
		os.Unsetenv(name)
	}
	got := strings.Join(Environment("/h", map[string]string{"A": "1"}), " ")
	want := "PATH=/usr/local/bin:/usr/bin:/bin HOME=/h ASAN_OPTIONS=exitcode=66 UBSAN_OPTIONS=halt_on_error=1 TZ=America/Los_Angeles A=1"
	if got != want {
		t.Errorf("environment %q\nwant %q", got, want)
	}
}
