package e2e

import (
	"fmt"
	"os"
	"reflect"
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// The token the fake host hands out, type prefix included, and the part of
// it that must travel to the service and must never be shown.
const (
	hostToken  = "bearer eyJhbGciOiJSUzI1NiJ9.e2e-S3cr3t-Qm9yaXM.c2lnbmF0dXJl"
	bareToken  = "eyJhbGciOiJSUzI1NiJ9.e2e-S3cr3t-Qm9yaXM.c2lnbmF0dXJl"
	spaceGuid  = "5f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"
	runTimeout = 30 * time.Second
)

var pluginBinary string

func TestMain(m *testing.M) {
	pluginBinary = os.Getenv("PLUGIN_BINARY")
	if pluginBinary == "" {
		fmt.Fprintln(os.Stderr, "e2e: PLUGIN_BINARY is not set; point it at the built plug-in, "+
			"for example PLUGIN_BINARY=$PWD/../../build/logging-plugin")
		os.Exit(1)
	}
	info, err := os.Stat(pluginBinary)
	if err != nil {
		fmt.Fprintf(os.Stderr, "e2e: PLUGIN_BINARY %q cannot be used: %v (build it first)\n", pluginBinary, err)
		os.Exit(1)
	}
	if info.IsDir() || info.Mode()&0o111 == 0 {
		fmt.Fprintf(os.Stderr, "e2e: PLUGIN_BINARY %q is not an executable file\n", pluginBinary)
		os.Exit(1)
	}
	os.Exit(m.Run())
}

// world is one scenario's surroundings: a fake host whose user is logged in
// with a space targeted at https://api.localhost:<service port>, and a fake
// log service the plug-in trusts through SSL_CERT_FILE.
type world struct {
	t    *testing.T
	host *fakecf.Host
	svc  *fakelog.Service
	// vars is the plug-in's environment beyond PATH and HOME.
	vars  map[string]string
	stdin string
}

func newWorld(t *testing.T) *world {
	t.Helper()
	svc, err := fakelog.Start()
	if err != nil {
		t.Fatalf("starting the log service: %v", err)
	}
	t.Cleanup(svc.Close)
	host, err := fakecf.Start(fakecf.LoggedIn(svc.URL("api.localhost"), hostToken))
	if err != nil {
		t.Fatalf("starting the host: %v", err)
	}
	t.Cleanup(host.Close)
	return &world{t: t, host: host, svc: svc, vars: map[string]string{"SSL_CERT_FILE": svc.CAFile}}
}

// configure changes the host's answers.
func (w *world) configure(change func(*fakecf.Config)) {
	config := fakecf.LoggedIn(w.svc.URL("api.localhost"), hostToken)
	change(&config)
	w.host.SetConfig(config)
}

// run starts the plug-in as cf does for `cf <words...>`.
func (w *world) run(words ...string) fakecf.Result {
	w.t.Helper()
	result, err := w.host.Run(w.plugin(), words...)
	if err != nil {
		w.t.Fatalf("running %q: %v\nstdout: %s\nstderr: %s", words, err, clip(result.Stdout), clip(result.Stderr))
	}
	return result
}

// clip quotes `s` for a failure message, cut to a readable length.
func clip(s string) string {
	const limit = 2000
	if len(s) <= limit {
		return fmt.Sprintf("%q", s)
	}
	return fmt.Sprintf("%q... (%d bytes)", s[:limit], len(s))
}

// exec starts the plug-in with exactly `args` (no port added).
func (w *world) exec(args ...string) fakecf.Result {
	w.t.Helper()
	result, err := w.plugin().Exec(args...)
	if err != nil {
		w.t.Fatalf("running %q: %v\nstdout: %s\nstderr: %s", args, err, clip(result.Stdout), clip(result.Stderr))
	}
	return result
}

func (w *world) plugin() fakecf.Plugin {
	return fakecf.Plugin{
		Binary:  pluginBinary,
		Env:     fakecf.Environment(w.t.TempDir(), w.vars),
		Stdin:   strings.NewReader(w.stdin),
		Timeout: runTimeout,
	}
}

// expectResult compares the whole of stdout, stderr and the exit status.
func expectResult(t *testing.T, got, want fakecf.Result) {
	t.Helper()
	if got.Stdout != want.Stdout {
		t.Errorf("stdout differs\n got: %q\nwant: %q\n--- got ---\n%s\n--- want ---\n%s", got.Stdout, want.Stdout, got.Stdout, want.Stdout)
	}
	if got.Stderr != want.Stderr {
		t.Errorf("stderr differs\n got: %q\nwant: %q", got.Stderr, want.Stderr)
	}
	if got.ExitCode != want.ExitCode {
		t.Errorf("exit status %d, want %d", got.ExitCode, want.ExitCode)
	}
}

// call is a host call as scenarios state it: method and argument.
type call struct {
	Method string
	Arg    interface{}
}

func (c call) String() string { return fmt.Sprintf("%s(%#v)", c.Method, c.Arg) }

// Calls every command line makes before its handler runs, and those of one
// request's target look-ups, in order.
var (
	versionCheck = call{"IsMinCliVersion", "6.7.0"}
	spaceCheck   = call{"HasSpace", ""}
	targetCalls  = []call{{"HasAPIEndpoint", ""}, {"ApiEndpoint", ""}, {"AccessToken", ""}, {"GetCurrentSpace", ""}}
)

func calls(groups ...interface{}) []call {
	var all []call
	for _, g := range groups {
		switch v := g.(type) {
		case call:
			all = append(all, v)
		case []call:
			all = append(all, v...)
		default:
			panic(fmt.Sprintf("calls: %T", g))
		}
	}
	return all
}

// expectCalls compares the host's calls, in order, with `want`.
func expectCalls(t *testing.T, host *fakecf.Host, want []call) {
	t.Helper()
	var got []call
	for _, c := range host.Calls() {
		got = append(got, call{c.Method, c.Arg})
	}
	if !reflect.DeepEqual(got, want) {
		t.Errorf("host calls differ\n got: %v\nwant: %v", got, want)
	}
}

// expectNoRequests checks that nothing reached the log service.
func expectNoRequests(t *testing.T, svc *fakelog.Service) {
	t.Helper()
	if reqs := svc.Requests(); len(reqs) != 0 {
		t.Errorf("the service got %d requests, want none: first %s %s?%s", len(reqs), reqs[0].Method, reqs[0].Path, reqs[0].RawQuery)
	}
}

// utcDays returns the default filter dates (start 312 hours before, end the
// UTC date of `now`) as the plug-in computes them.
func utcDays(now time.Time) (start, end string) {
	return now.UTC().Add(-312 * time.Hour).Format("2006-01-02"), now.UTC().Format("2006-01-02")
}

// clockWindow runs `f` and returns the default dates of the moments just
// before and just after it; the plug-in's own are one of the two pairs.
func clockWindow(f func()) (before, after [2]string) {
	s, e := utcDays(time.Now())
	f()
	s2, e2 := utcDays(time.Now())
	return [2]string{s, e}, [2]string{s2, e2}
}
