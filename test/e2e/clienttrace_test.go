package e2e

import (
	"fmt"
	"net"
	"regexp"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
)

const (
	orgGuid = "0c5a8e2f-7d41-4b39-9a6e-3f2b1c0d9e8a"
	// What the request dumps show in place of the access token.
	redacted = "[PRIVATE DATA HIDDEN]"
)

var (
	stampRE    = regexp.MustCompile(stamp)
	identityRE = regexp.MustCompile(`\{0x[0-9a-f]+ `)
	dateRE     = regexp.MustCompile(`(?m)^Date: [^\r\n]+\r$`)
)

// normalised makes a debug trace comparable: time stamps become [T],
// connection identities 0xID and the reply's Date header D.
func normalised(trace string) string {
	trace = stampRE.ReplaceAllString(trace, "[T] ")
	trace = identityRE.ReplaceAllString(trace, "{0xID ")
	return dateRE.ReplaceAllString(trace, "Date: D\r")
}

// exchangeOrders are the hook lines of one real exchange after GetConn and
// GotConn: the writer's two lines in order, the reader's anywhere.
var exchangeOrders = [][]string{
	{"WroteHeader", "WroteRequest: {<nil>}", "GotFirstResponseByte"},
	{"WroteHeader", "GotFirstResponseByte", "WroteRequest: {<nil>}"},
	{"GotFirstResponseByte", "WroteHeader", "WroteRequest: {<nil>}"},
}

// hookLines are the five lines of one exchange with a fresh connection to
// `target`, the last three in `order`.
func hookLines(target string, order []string) string {
	text := "[T] GetConn: " + target + "\n[T] GotConn: {0xID false false 0s}\n"
	for _, line := range order {
		text += "[T] " + line + "\n"
	}
	return text
}

// expectClientTrace compares a normalised debug trace of the service client
// with `want`, which is given the hook lines of the real exchange and is
// tried with each order they may come in.
func expectClientTrace(t *testing.T, stderr, target string, want func(exchange string) string) {
	t.Helper()
	got := normalised(stderr)
	for _, order := range exchangeOrders {
		if got == want(hookLines(target, order)) {
			return
		}
	}
	expected := want(hookLines(target, exchangeOrders[0]))
	t.Errorf("client trace differs\n got: %q\nwant: %q\n--- got ---\n%s\n--- want ---\n%s", got, expected, got, expected)
}

// clientRequestDump is the client's dump of a request built for `target`,
// with the dry run's hook lines inside.
func clientRequestDump(target, method, path, space, body string) string {
	return "[T] Starting DumpRequest\n" +
		hookLines(target, exchangeOrders[0]) +
		"err = <nil>\n" +
		method + " " + path + " HTTP/1.1\r\n" +
		"Host: " + target + "\r\n" +
		"User-Agent: logging-plugin/1.0.1\r\n" +
		fmt.Sprintf("Content-Length: %d\r\n", len(body)) +
		"Content-Type: application/json\r\n" +
		"X-Auth-Project-Id: " + space + "\r\n" +
		"X-Auth-Token: " + redacted + "\r\n" +
		"Accept-Encoding: gzip\r\n" +
		"\r\n" +
		body + "\n" +
		"[T] Ending DumpRequest\n"
}

// clientResponseDump is the client's dump of a reply the fake service
// wrote with `contentType` (none when empty) and `body`.
func clientResponseDump(status, contentType, body string) string {
	head := "HTTP/1.1 " + status + "\r\n"
	// The service's server sends no length with a 204.
	if !strings.HasPrefix(status, "204 ") {
		head += fmt.Sprintf("Content-Length: %d\r\n", len(body))
	}
	if contentType != "" {
		head += "Content-Type: " + contentType + "\r\n"
	}
	return "[T] Starting DumpResponse\n" +
		"err = <nil>\n" +
		head + "Date: D\r\n\r\n" + body + "\n" +
		"[T] Ending DumpResponse\n"
}

// targetNowhere points the host's API endpoint at a loopback port nothing
// listens on, and returns that port.
func (w *world) targetNowhere() int {
	w.t.Helper()
	l, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		w.t.Fatal(err)
	}
	port := l.Addr().(*net.TCPAddr).Port
	l.Close()
	w.configure(func(config *fakecf.Config) {
		config.ApiEndpoint.Value = fmt.Sprintf("https://api.localhost:%d", port)
	})
	return port
}

// expectNoSecret checks that no part of the access token shows in `text`.
func expectNoSecret(t *testing.T, where, text string) {
	t.Helper()
	for _, secret := range []string{bareToken, "e2e-S3cr3t-Qm9yaXM"} {
		if i := strings.Index(text, secret); i >= 0 {
			from := i - 200
			if from < 0 {
				from = 0
			}
			t.Errorf("%s shows the access token at byte %d: %s", where, i, clip(text[from:]))
		}
	}
}
