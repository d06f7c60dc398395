package e2e

import (
	"fmt"
	"net"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// expectServiceHeaders checks the headers every request to the service
// carries: the bare token, the space and the JSON content type.
func expectServiceHeaders(t *testing.T, r fakelog.Request) {
	t.Helper()
	expectHeader(t, r, "X-Auth-Token", bareToken)
	expectHeader(t, r, "X-Auth-Project-Id", spaceGuid)
	expectHeader(t, r, "Content-Type", "application/json")
}

// expectBareGet checks that the run sent exactly one GET of `path` without
// query and without body, with the usual headers.
func expectBareGet(t *testing.T, svc *fakelog.Service, path string) {
	t.Helper()
	reqs := svc.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests, want 1", len(reqs))
	}
	r := reqs[0]
	if r.Method != "GET" || r.Path != path || r.RawQuery != "" {
		t.Errorf("request %s %s?%s, want GET %s", r.Method, r.Path, r.RawQuery, path)
	}
	if len(r.Body) != 0 || r.Header.Get("Content-Length") != "" {
		t.Errorf("body %q with Content-Length %q, want none", r.Body, r.Header.Get("Content-Length"))
	}
	expectServiceHeaders(t, r)
}

// unreachableEndpoint is an https address on the loopback interface where
// nothing listens.
func unreachableEndpoint(t *testing.T) string {
	t.Helper()
	closed, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	port := closed.Addr().(*net.TCPAddr).Port
	closed.Close()
	return fmt.Sprintf("https://logging.localhost:%d", port)
}

// expectTransportError checks a run that failed to reach the service: an
// error text naming the address on stderr, from the framework, status 1.
func expectTransportError(t *testing.T, got fakecf.Result, endpoint string) {
	t.Helper()
	if got.ExitCode != 1 || got.Stdout != "" {
		t.Errorf("exit status %d, stdout %q; want 1 and nothing", got.ExitCode, got.Stdout)
	}
	if !strings.Contains(got.Stderr, endpoint) || !strings.HasSuffix(got.Stderr, "\n") || strings.Count(got.Stderr, "\n") != 1 {
		t.Errorf("stderr %q, want one line naming %s", got.Stderr, endpoint)
	}
}
