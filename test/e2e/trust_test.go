package e2e

import (
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
)

// systemCertsDir is where the plug-in finds the system's CA certificates
// when neither SSL_CERT_FILE nor SSL_CERT_DIR is set.
const systemCertsDir = "/etc/ssl/certs"

// subjectHash is the name OpenSSL looks a CA certificate up by in a
// certificate directory: the hash of its subject, as c_rehash names links.
func subjectHash(t *testing.T, certFile string) string {
	t.Helper()
	out, err := exec.Command("openssl", "x509", "-hash", "-noout", "-in", certFile).Output()
	if err != nil {
		t.Fatalf("openssl x509 -hash: %v (scripts/setup installs openssl)", err)
	}
	return strings.TrimSpace(string(out))
}

// runWithSystemCerts runs `cf <words...>` with the plug-in seeing `dir` in
// place of the system certificate directory: it runs in its own user and
// mount namespaces with `dir` mounted over it, so nothing of the real
// system store is trusted.
func runWithSystemCerts(t *testing.T, w *world, dir string, words ...string) fakecf.Result {
	t.Helper()
	if out, err := exec.Command("unshare", "--user", "--map-root-user", "--mount", "true").CombinedOutput(); err != nil {
		t.Skipf("this machine cannot make user namespaces, so the system store cannot be replaced: %v: %s", err, out)
	}
	script := filepath.Join(t.TempDir(), "in-namespace")
	text := "#!/bin/sh\n" +
		"exec unshare --user --map-root-user --mount sh -c " +
		"'mount --bind \"$0\" " + systemCertsDir + " && exec \"$@\"' " +
		"\"$CERTS\" \"$PLUGIN\" \"$@\"\n"
	if err := os.WriteFile(script, []byte(text), 0o755); err != nil {
		t.Fatal(err)
	}
	p := w.plugin()
	p.Binary = script
	p.Env = append(p.Env, "CERTS="+dir, "PLUGIN="+pluginBinary)
	result, err := w.host.Run(p, words...)
	if err != nil {
		t.Fatalf("running %q: %v\nstdout: %s\nstderr: %s", words, err, clip(result.Stdout), clip(result.Stderr))
	}
	return result
}

// The system directory is searched by hashed name only, even when
// SSL_CERT_DIR names it; a directory of the user's own in SSL_CERT_DIR is
// read whole, hashed names or not.
func TestStatusTrustsOnlyHashedNamesInTheSystemDirectory(t *testing.T) {
	hashed := func(hash string) string { return hash + ".0" }
	unhashed := func(string) string { return "corporate-ca.pem" }
	cases := []struct {
		name    string
		link    func(hash string) string // The CA's name in the directory.
		certDir string                   // SSL_CERT_DIR: "", "system" or "own".
		trusted bool
	}{
		{"hashed link", hashed, "", true},
		// Go programs would trust it; the plug-in does not read the
		// system directory whole.
		{"unhashed name", unhashed, "", false},
		{"hashed link, directory named", hashed, "system", true},
		{"unhashed name, directory named", unhashed, "system", false},
		{"unhashed name in a directory of ones own", unhashed, "own", true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			delete(w.vars, "SSL_CERT_FILE")
			system, own := t.TempDir(), t.TempDir()
			dir := system
			switch c.certDir {
			case "system":
				w.vars["SSL_CERT_DIR"] = systemCertsDir
			case "own":
				w.vars["SSL_CERT_DIR"] = own
				dir = own
			}
			name := c.link(subjectHash(t, w.svc.CAFile))
			if err := os.Symlink(w.svc.CAFile, filepath.Join(dir, name)); err != nil {
				t.Fatal(err)
			}
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			got := runWithSystemCerts(t, w, system, "logging", "status")
			if c.trusted {
				expectResult(t, got, fakecf.Result{Stdout: statusTable})
				return
			}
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
		})
	}
}
