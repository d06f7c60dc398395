package e2e

import (
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"fmt"
	"net"
	"net/http"
	"net/url"
	"path/filepath"
	"regexp"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
	"loggingplugin/e2e/fakenet"
)

// Scenarios with something between the plug-in and the service: a TLS
// front with a certificate of its own, or a middlebox that compresses
// replies on its own account, as a web server's gzip filter in front of the
// service would.

// startMiddlebox puts a middlebox showing `cert` in front of the world's
// service and points the plug-in at it, under `host`.
func startMiddlebox(t *testing.T, w *world, cert tls.Certificate, host string, compress func(*http.Response) bool) *fakenet.Middlebox {
	t.Helper()
	m, err := fakenet.StartMiddlebox(fakenet.MiddleboxConfig{
		Cert:       cert,
		Upstream:   w.svc.URL("127.0.0.1"),
		UpstreamCA: w.svc.CA.PEM,
		Compress:   compress,
	})
	if err != nil {
		t.Fatalf("starting the middlebox: %v", err)
	}
	t.Cleanup(m.Close)
	w.vars["LOGGING_ENDPOINT"] = fmt.Sprintf("https://%s:%d", host, m.Port())
	return m
}

// serverCert issues a certificate from the world's CA with `subject` as
// its common name and the given subject alternative names.
func serverCert(t *testing.T, w *world, subject string, dns []string, ips []net.IP, emails []string, uris []*url.URL) tls.Certificate {
	t.Helper()
	cert, err := w.svc.CA.IssueFrom(&x509.Certificate{
		Subject:        pkix.Name{CommonName: subject},
		DNSNames:       dns,
		IPAddresses:    ips,
		EmailAddresses: emails,
		URIs:           uris,
		KeyUsage:       x509.KeyUsageDigitalSignature,
		ExtKeyUsage:    []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
	})
	if err != nil {
		t.Fatal(err)
	}
	return cert
}

// A certificate from a trusted CA whose only name for the host is its
// common name is refused, as Go's verification refuses it: during the
// handshake, before a byte of the request leaves. Subject alternative names
// of other kinds (e-mail, URI) do not count; a DNS or IP one does.
func TestTLSRefusesACertificateNamingItsHostOnlyInTheCommonName(t *testing.T) {
	loopback := []net.IP{net.IPv4(127, 0, 0, 1)}
	spiffe, _ := url.Parse("spiffe://svc.test/logging")
	cases := []struct {
		name    string
		host    string
		dns     []string
		ips     []net.IP
		emails  []string
		uris    []*url.URL
		refused bool
	}{
		{"common name only", "logging.localhost", nil, nil, nil, nil, true},
		{"common name and an e-mail name", "logging.localhost", nil, nil, []string{"ops@svc.test"}, nil, true},
		{"common name and a URI name", "logging.localhost", nil, nil, nil, []*url.URL{spiffe}, true},
		{"IP address as the common name only", "127.0.0.1", nil, nil, nil, nil, true},
		{"DNS name", "logging.localhost", []string{"logging.localhost"}, nil, nil, nil, false},
		{"DNS name beside an e-mail name", "logging.localhost", []string{"logging.localhost"}, nil, []string{"ops@svc.test"}, nil, false},
		{"IP address name", "127.0.0.1", nil, loopback, nil, nil, false},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			m := startMiddlebox(t, w, serverCert(t, w, c.host, c.dns, c.ips, c.emails, c.uris), c.host, nil)
			got := w.run("logging", "status")
			if !c.refused {
				expectResult(t, got, fakecf.Result{Stdout: statusTable})
				return
			}
			want := fmt.Sprintf(`Get "https://%s:%d/v1/logging/logs": SSL: the server certificate has no subject `+
				`alternative name for a host or IP address; a name in the subject's common name alone is not accepted`+"\n",
				c.host, m.Port())
			expectResult(t, got, fakecf.Result{Stderr: want, ExitCode: 1})
			expectNoRequests(t, w.svc)
		})
	}
}

// The same refusal for a TLS proxy, whose certificate is checked as the
// service's is.
func TestTLSRefusesAProxyCertificateNamingItsHostOnlyInTheCommonName(t *testing.T) {
	w := proxiedWorld(t)
	cert := serverCert(t, w, "127.0.0.1", nil, nil, nil, nil)
	p := startProxy(t, fakenet.ProxyConfig{TLS: &cert, Upstream: fmt.Sprintf("127.0.0.1:%d", w.svc.Port())})
	w.vars["HTTPS_PROXY"] = p.URL("")
	got := w.run("logging", "status")
	want := fmt.Sprintf(`Get "%s/v1/logging/logs": SSL: the server certificate has no subject `+
		`alternative name for a host or IP address; a name in the subject's common name alone is not accepted`+"\n",
		w.svc.URL(fakelog.ProxiedName))
	expectResult(t, got, fakecf.Result{Stderr: want, ExitCode: 1})
	expectNoRequests(t, w.svc)
}

// compressingWorld is a world whose replies pass a middlebox that
// compresses the Content-Types given, for clients that accept gzip.
func compressingWorld(t *testing.T, types ...string) *world {
	w := newWorld(t)
	cert, err := w.svc.CA.Issue(fakelog.Names...)
	if err != nil {
		t.Fatal(err)
	}
	startMiddlebox(t, w, cert, "logging.localhost", fakenet.ContentTypes(types...))
	return w
}

// A download whose reply holds fewer (or more) bytes than its Content-Range
// announced keeps what arrived and ends with status 1, saying how many of
// how many arrived, and naming a Content-Encoding the reply carries: a
// middlebox compressing the log data on its own is the usual cause.
func TestDownloadReplyNotMatchingItsContentRangeFails(t *testing.T) {
	data := logData(30, 4<<20)
	short := "Only %d of the %d bytes announced in the reply's Content-Range arrived: the reply does not " +
		"match its announced length. The bytes received are kept."
	long := "%d bytes arrived where the reply's Content-Range announced %d: the reply does not match its " +
		"announced length. The bytes received are kept."
	encoded := ` The reply carries Content-Encoding "gzip", which something on the way may have applied to it.`
	octets := map[string]string{"Content-Type": "application/octet-stream"}
	withRange := func(header map[string]string, r string) map[string]string {
		all := map[string]string{"Content-Range": r}
		for k, v := range header {
			all[k] = v
		}
		return all
	}
	cases := []struct {
		name       string
		compressed bool // through a middlebox compressing octet streams
		reply      fakelog.Reply
		file       []byte
		message    string // empty: success
	}{
		{"compressed on the way", true,
			fakelog.Reply{Header: withRange(octets, fmt.Sprintf("bytes 0-%d/%d", len(data)-1, len(data))), Body: data},
			compress(t, data), fmt.Sprintf(short, len(compress(t, data)), len(data)) + encoded},
		{"ended early", false,
			fakelog.Reply{Header: withRange(octets, "bytes 0-999/1000"), Body: data[:600]},
			data[:600], fmt.Sprintf(short, 600, 1000)},
		{"ran long", false,
			fakelog.Reply{Header: withRange(octets, "bytes 0-999/1000"), Body: data[:1200]},
			data[:1200], fmt.Sprintf(long, 1200, 1000)},
		{"compressed by the service, counted compressed", true,
			fakelog.Reply{Header: withRange(octets, fmt.Sprintf("bytes 0-%d/%d", len(compress(t, data[:5000]))-1, len(compress(t, data[:5000])))),
				Body: data[:5000], Gzip: true},
			compress(t, data[:5000]), ""},
		{"compressible but not compressed on the way", true,
			fakelog.Reply{Header: withRange(map[string]string{"Content-Type": "application/x-ndjson"}, "bytes 0-4999/5000"), Body: data[:5000]},
			data[:5000], ""},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			var w *world
			if c.compressed {
				w = compressingWorld(t, "application/octet-stream")
			} else {
				w = newWorld(t)
			}
			dir := t.TempDir()
			w.svc.Reply("GET", downloadPath, c.reply)
			got := w.runIn(dir, "logging", "download", "-o", "logs.gz", "sess")
			expectFile(t, filepath.Join(dir, "logs.gz"), c.file)
			if c.message == "" {
				if got.ExitCode != 0 || got.Stdout != "" {
					t.Errorf("status %d, stdout %q, stderr %q; want 0 and nothing", got.ExitCode, got.Stdout, got.Stderr)
				}
				return
			}
			// The progress line, ended, then the reason and the closing
			// line feed.
			want := regexp.MustCompile(`^\r?[^\n]*\n` + regexp.QuoteMeta(c.message) + `\n$`)
			if got.ExitCode != 1 || got.Stdout != "" || !want.MatchString(got.Stderr) {
				t.Errorf("status %d, stdout %q, stderr %q; want 1, nothing and %s", got.ExitCode, got.Stdout, got.Stderr, want)
			}
			// The line shows every byte that arrived.
			if !strings.Contains(got.Stderr, formatSize(len(c.file))+" / ") {
				t.Errorf("stderr %q does not count %d bytes", got.Stderr, len(c.file))
			}
		})
	}
}

// formatSize is a byte count as the progress line shows it.
func formatSize(n int) string {
	if n < 1024 {
		return fmt.Sprintf("%d B", n)
	}
	value, units := float64(n)/1024, []string{"KiB", "MiB", "GiB"}
	unit := 0
	for value >= 1024 && unit < len(units)-1 {
		value /= 1024
		unit++
	}
	return fmt.Sprintf("%.2f %s", value, units[unit])
}

// Messages and error answers are text for the user: shown decoded when a
// middlebox compressed them, even where the command asked for gzip itself
// to keep the data as sent. The data stays as it arrives.
func TestTextAnswersCompressedOnTheWayAreShownDecoded(t *testing.T) {
	const message = "no such session"
	table := messageTable(message)
	cases := []struct {
		name  string
		route string
		args  []string
		reply fakelog.Reply
		want  fakecf.Result
	}{
		{"download refused", downloadPath, []string{"download", "-o", "out", "id"},
			fakelog.Reply{Status: http.StatusNotFound, Body: []byte(message)},
			fakecf.Result{Stdout: table, ExitCode: 1}},
		{"download message", downloadPath, []string{"download", "-o", "out", "id"},
			fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain"}, Body: []byte(message)},
			fakecf.Result{Stdout: table, Stderr: "\n"}},
		{"stream refused, switch on", streamPath, []string{"stream", "--gzip", "-o", "out", "id"},
			fakelog.Reply{Status: http.StatusNotFound, Body: []byte(message)},
			fakecf.Result{Stderr: "Not Found\n" + message + "\n", ExitCode: 1}},
		{"stream refused, switch off", streamPath, []string{"stream", "-o", "out", "id"},
			fakelog.Reply{Status: http.StatusNotFound, Body: []byte(message)},
			fakecf.Result{Stderr: "Not Found\n" + message + "\n", ExitCode: 1}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := compressingWorld(t, "text/plain")
			dir := t.TempDir()
			w.svc.Reply("GET", c.route, c.reply)
			expectResult(t, w.runIn(dir, append([]string{"logging"}, c.args...)...), c.want)
			expectNoFile(t, filepath.Join(dir, "out"))
		})
	}
}

// Data compressed on the way reaches the file as it arrived when the
// command asked for gzip itself, and decoded when it did not.
func TestStreamDataCompressedOnTheWay(t *testing.T) {
	data := logData(31, 20000)
	for _, gzip := range []bool{true, false} {
		t.Run(fmt.Sprintf("switch %v", gzip), func(t *testing.T) {
			w := compressingWorld(t, "text/plain")
			dir := t.TempDir()
			w.svc.Reply("GET", streamPath, fakelog.Reply{Header: map[string]string{"Content-Type": "text/plain"}, Body: data})
			args := []string{"logging", "stream", "-o", "logs", "id"}
			want := data
			if gzip {
				args = append(args, "--gzip")
				want = compress(t, data)
			}
			expectResult(t, w.runIn(dir, args...), fakecf.Result{Stderr: "Start stream process writing to file logs\n"})
			expectFile(t, filepath.Join(dir, "logs"), want)
		})
	}
}
