package e2e

import (
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// expectRefusedHandshake checks that a status run stopped at the TLS
// handshake: status 1, no table, a TLS error, no request served, and a
// handshake the service saw fail (so the plug-in did reach it).
func expectRefusedHandshake(t *testing.T, w *world, got fakecf.Result) {
	t.Helper()
	if got.ExitCode != 1 || got.Stdout != "" {
		t.Errorf("exit status %d, stdout %q; want 1 and no table", got.ExitCode, got.Stdout)
	}
	if !regexp.MustCompile(`(?i)certificate|ssl|tls`).MatchString(got.Stderr) {
		t.Errorf("stderr %q, want a TLS error", got.Stderr)
	}
	expectNoRequests(t, w.svc)
	if len(w.svc.WaitTLSErrors(5*time.Second)) == 0 {
		t.Errorf("the service saw no failed handshake; the plug-in never reached it")
	}
}

// A certificate from a trusted CA is not enough: it must name the host the
// plug-in asked for. The name is checked once the handshake is through, so
// the service sees no failed handshake; the error names the mismatch.
func TestTLSRefusesANameNotInTheCertificate(t *testing.T) {
	cases := []struct {
		name  string
		host  string
		setup func(w *world)
	}{
		{"endpoint derived from the API", "logging.elsewhere.localhost", func(w *world) {
			w.configure(func(c *fakecf.Config) { c.ApiEndpoint.Value = w.svc.URL("api.elsewhere.localhost") })
		}},
		{"endpoint that only ends like a name in the certificate", "notlogging.localhost", func(w *world) {
			w.vars["LOGGING_ENDPOINT"] = w.svc.URL("notlogging.localhost")
		}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			c.setup(w)
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			stderr := fmt.Sprintf(`Get "%s/v1/logging/logs": SSL: no alternative certificate subject name matches target host name '%s'`+"\n", w.svc.URL(c.host), c.host)
			got := w.run("logging", "status")
			// The text is libcurl's own, and newer releases spell it
			// "hostname"; either spelling says the same.
			got.Stderr = strings.Replace(got.Stderr, "target hostname '", "target host name '", 1)
			expectResult(t, got, fakecf.Result{Stderr: stderr, ExitCode: 1})
			expectNoRequests(t, w.svc)
		})
	}
}

// SSL_CERT_DIR adds every certificate file of its ':'-separated directories
// to the trust of SSL_CERT_FILE (or of the system's bundle), hashed names or
// not.
func TestTLSTrustsCertificateDirectories(t *testing.T) {
	other, err := fakelog.NewCA("some other CA")
	if err != nil {
		t.Fatal(err)
	}
	// dir makes a directory holding the PEM of each CA under its own name.
	dir := func(t *testing.T, files map[string]*fakelog.CA) string {
		path := t.TempDir()
		for name, ca := range files {
			if err := os.WriteFile(filepath.Join(path, name), ca.PEM, 0o644); err != nil {
				t.Fatal(err)
			}
		}
		return path
	}
	otherFile := func(t *testing.T) string {
		path, err := other.WriteFile(t.TempDir())
		if err != nil {
			t.Fatal(err)
		}
		return path
	}
	cases := []struct {
		name    string
		vars    func(t *testing.T, w *world) map[string]string
		trusted bool
	}{
		{"directory only", func(t *testing.T, w *world) map[string]string {
			return map[string]string{"SSL_CERT_DIR": dir(t, map[string]*fakelog.CA{"corporate.pem": w.svc.CA})}
		}, true},
		{"second of two directories", func(t *testing.T, w *world) map[string]string {
			empty, withCA := t.TempDir(), dir(t, map[string]*fakelog.CA{"a.crt": other, "b.crt": w.svc.CA})
			return map[string]string{"SSL_CERT_DIR": empty + ":" + withCA}
		}, true},
		{"directory only, without the CA", func(t *testing.T, w *world) map[string]string {
			return map[string]string{"SSL_CERT_DIR": dir(t, map[string]*fakelog.CA{"other.pem": other})}
		}, false},
		{"file of another CA, directory with the CA", func(t *testing.T, w *world) map[string]string {
			return map[string]string{"SSL_CERT_FILE": otherFile(t), "SSL_CERT_DIR": dir(t, map[string]*fakelog.CA{"ca.pem": w.svc.CA})}
		}, true},
		{"file with the CA, directory of another CA", func(t *testing.T, w *world) map[string]string {
			return map[string]string{"SSL_CERT_FILE": w.svc.CAFile, "SSL_CERT_DIR": dir(t, map[string]*fakelog.CA{"other.pem": other})}
		}, true},
		{"neither with the CA", func(t *testing.T, w *world) map[string]string {
			return map[string]string{"SSL_CERT_FILE": otherFile(t), "SSL_CERT_DIR": dir(t, map[string]*fakelog.CA{"other.pem": other})}
		}, false},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			delete(w.vars, "SSL_CERT_FILE")
			for name, value := range c.vars(t, w) {
				w.vars[name] = value
			}
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			got := w.run("logging", "status")
			if !c.trusted {
				expectRefusedHandshake(t, w, got)
				return
			}
			expectResult(t, got, fakecf.Result{Stdout: statusTable})
			if reqs := w.svc.Requests(); len(reqs) != 1 {
				t.Errorf("the service got %d requests, want 1", len(reqs))
			}
		})
	}
}
