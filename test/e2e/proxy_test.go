package e2e

import (
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"fmt"
	"net"
	"os"
	"path/filepath"
	"reflect"
	"regexp"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
	"loggingplugin/e2e/fakenet"
)

// The proxy password of these scenarios; it must never be shown.
const proxyPassword = "pr0xy-S3cr3t"

// startProxy starts a proxy that lives as long as the scenario.
func startProxy(t *testing.T, config fakenet.ProxyConfig) *fakenet.Proxy {
	t.Helper()
	p, err := fakenet.StartProxy(config)
	if err != nil {
		t.Fatalf("starting a proxy: %v", err)
	}
	t.Cleanup(p.Close)
	return p
}

// proxiedWorld is a world whose service endpoint is a name that is not
// loopback, so a proxy variable sends its requests through the proxy, and
// that only a proxy can reach: any other way ends in a failed name look-up,
// kept short.
func proxiedWorld(t *testing.T) *world {
	w := newWorld(t)
	w.vars["LOGGING_ENDPOINT"] = w.svc.URL(fakelog.ProxiedName)
	w.vars["RES_OPTIONS"] = "timeout:1 attempts:1"
	w.svc.Reply("GET", "/v1/logging/logs", statusReply)
	return w
}

// expectNoProxySecret fails when `text` shows the proxy password, plainly
// or as Basic credentials.
func expectNoProxySecret(t *testing.T, where, text, user string) {
	t.Helper()
	basic := base64.StdEncoding.EncodeToString([]byte(user + ":" + proxyPassword))
	for _, secret := range []string{proxyPassword, basic} {
		if i := strings.Index(text, secret); i >= 0 {
			t.Errorf("%s shows the proxy password at byte %d: %s", where, i, clip(text))
		}
	}
}

// Which requests go through the proxy, and which go direct, as Go decides
// from the environment: each case runs `status` with a proxy that refuses
// every request, so what reached it is exactly what was sent through it.
func TestProxyChoiceFollowsTheEnvironmentAsGoReadsIt(t *testing.T) {
	const name = "logging.svc.invalid"
	cases := []struct {
		name string
		// $R names the refusing proxy, $O another one that must see
		// nothing, $P the service's port.
		vars    map[string]string
		host    string
		proxied bool
	}{
		{"no proxy variable", nil, name, false},
		{"HTTPS_PROXY", map[string]string{"HTTPS_PROXY": "$R"}, name, true},
		{"https_proxy", map[string]string{"https_proxy": "$R"}, name, true},
		{"HTTPS_PROXY before https_proxy", map[string]string{"HTTPS_PROXY": "$R", "https_proxy": "$O"}, name, true},
		{"an empty HTTPS_PROXY gives way", map[string]string{"HTTPS_PROXY": "", "https_proxy": "$R"}, name, true},
		{"HTTP_PROXY is for http targets", map[string]string{"HTTP_PROXY": "$O", "http_proxy": "$O"}, name, false},
		{"ALL_PROXY is not read", map[string]string{"ALL_PROXY": "$O", "all_proxy": "$O"}, name, false},

		{"NO_PROXY naming the host", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": name}, name, false},
		{"NO_PROXY naming its domain", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "svc.invalid"}, name, false},
		{"NO_PROXY naming its domain with a dot", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": ".svc.invalid"}, name, false},
		{"NO_PROXY naming its domain with *.", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "*.svc.invalid"}, name, false},
		{"NO_PROXY naming a neighbour", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "api.svc.invalid"}, name, true},
		{"NO_PROXY naming what only ends alike", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "vc.invalid"}, name, true},
		{"NO_PROXY naming host and port", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": name + ":$P"}, name, false},
		{"NO_PROXY naming the host with another port", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": name + ":1"}, name, true},
		{"NO_PROXY *", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "*"}, name, false},
		{"NO_PROXY list with blanks and capitals", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": " other.invalid , SVC.Invalid "}, name, false},
		{"NO_PROXY before no_proxy", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "other.invalid", "no_proxy": "svc.invalid"}, name, true},
		{"no_proxy alone", map[string]string{"HTTPS_PROXY": "$R", "no_proxy": "svc.invalid"}, name, false},

		{"IPv4 address", map[string]string{"HTTPS_PROXY": "$R"}, "0.0.0.0", true},
		{"NO_PROXY naming the IPv4 address", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "0.0.0.0"}, "0.0.0.0", false},
		{"NO_PROXY naming the IPv4 address and port", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "0.0.0.0:$P"}, "0.0.0.0", false},
		{"NO_PROXY with an IPv4 range around it", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "0.0.0.0/8"}, "0.0.0.0", false},
		{"NO_PROXY with another IPv4 range", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "10.0.0.0/8"}, "0.0.0.0", true},
		{"IPv6 address", map[string]string{"HTTPS_PROXY": "$R"}, "[::]", true},
		{"NO_PROXY naming the IPv6 address", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "::"}, "[::]", false},
		{"NO_PROXY naming the IPv6 address and port", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "[::]:$P"}, "[::]", false},
		{"NO_PROXY with an IPv6 range around it", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "::/64"}, "[::]", false},
		{"NO_PROXY with another IPv6 range", map[string]string{"HTTPS_PROXY": "$R", "NO_PROXY": "fd20::/64"}, "[::]", true},

		{"loopback name", map[string]string{"HTTPS_PROXY": "$R", "https_proxy": "$R"}, "logging.localhost", false},
		{"loopback IPv4 address", map[string]string{"HTTPS_PROXY": "$R"}, "127.0.0.1", false},
		{"loopback IPv6 address", map[string]string{"HTTPS_PROXY": "$R"}, "[::1]", false},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := proxiedWorld(t)
			refusing := startProxy(t, fakenet.ProxyConfig{Refuse: true})
			other := startProxy(t, fakenet.ProxyConfig{Refuse: true})
			port := fmt.Sprint(w.svc.Port())
			expand := strings.NewReplacer("$R", refusing.URL(""), "$O", other.URL(""), "$P", port)
			for name, value := range c.vars {
				w.vars[name] = expand.Replace(value)
			}
			target := w.svc.URL(c.host)
			w.vars["LOGGING_ENDPOINT"] = target
			got := w.run("logging", "status")

			hostPort := strings.TrimPrefix(target, "https://")
			var want []fakenet.Asked
			if c.proxied {
				want = []fakenet.Asked{{Kind: "CONNECT", Target: hostPort}}
			}
			if asked := refusing.Asked(); !reflect.DeepEqual(asked, want) {
				t.Errorf("the proxy was asked %v, want %v", asked, want)
			}
			if asked := other.Asked(); len(asked) != 0 {
				t.Errorf("a proxy that should not be used was asked %v", asked)
			}
			prefix := `Get "` + target + `/v1/logging/logs": `
			if c.proxied && (got.ExitCode != 1 || !strings.HasPrefix(got.Stderr, prefix)) {
				t.Errorf("status %d, stderr %q; want 1 and the proxy's refusal", got.ExitCode, got.Stderr)
			}
			if c.host == "logging.localhost" || c.host == "127.0.0.1" {
				expectResult(t, got, fakecf.Result{Stdout: statusTable})
			}
		})
	}
}

// localCert issues a certificate for the loopback address from the
// service's CA, for a proxy that speaks TLS.
func localCert(t *testing.T, w *world) fakenet.ProxyConfig {
	cert, err := w.svc.CA.IssueFrom(&x509.Certificate{
		Subject:     pkix.Name{CommonName: "127.0.0.1"},
		IPAddresses: []net.IP{net.IPv4(127, 0, 0, 1)},
		KeyUsage:    x509.KeyUsageDigitalSignature,
		ExtKeyUsage: []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
	})
	if err != nil {
		t.Fatal(err)
	}
	return fakenet.ProxyConfig{TLS: &cert}
}

// Through every kind of proxy Go's client uses, with and without
// credentials: the request arrives unchanged, the credentials reach the
// proxy and only the proxy, and no output shows the password, debugging
// or not.
func TestProxyCarriesRequestsAndKeepsItsCredentials(t *testing.T) {
	cases := []struct {
		name     string
		config   func(t *testing.T, w *world) fakenet.ProxyConfig
		user     string // required of the plug-in; empty: none
		userinfo string // as the variable writes it
		bare     bool   // the variable holds no scheme
	}{
		{"HTTP proxy", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{} }, "", "", false},
		{"HTTP proxy asking for credentials", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{} },
			"alice", "alice:" + proxyPassword, false},
		{"credentials with escapes", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{} },
			"al@ice", "al%40ice:" + proxyPassword, false},
		{"value without scheme", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{} },
			"alice", "alice:" + proxyPassword, true},
		{"HTTPS proxy asking for credentials", localCert, "alice", "alice:" + proxyPassword, false},
		{"SOCKS5 proxy", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{SOCKS5: true} }, "", "", false},
		{"SOCKS5 proxy asking for credentials", func(*testing.T, *world) fakenet.ProxyConfig { return fakenet.ProxyConfig{SOCKS5: true} },
			"alice", "alice:" + proxyPassword, false},
	}
	for _, c := range cases {
		for _, debug := range []bool{false, true} {
			name := c.name
			if debug {
				name += " with LOGGING_DEBUG=1"
			}
			t.Run(name, func(t *testing.T) {
				w := proxiedWorld(t)
				config := c.config(t, w)
				config.Upstream = fmt.Sprintf("127.0.0.1:%d", w.svc.Port())
				if c.user != "" {
					config.User, config.Password = c.user, proxyPassword
				}
				p := startProxy(t, config)
				value := p.URL(c.userinfo)
				if c.bare {
					value = strings.TrimPrefix(value, "http://")
				}
				w.vars["HTTPS_PROXY"] = value
				if debug {
					w.vars["LOGGING_DEBUG"] = "1"
				}
				got := w.run("logging", "status")
				if debug {
					if got.ExitCode != 0 || !strings.Contains(got.Stdout, statusTable) {
						t.Errorf("status %d, stdout %q; want 0 and the table", got.ExitCode, got.Stdout)
					}
				} else {
					expectResult(t, got, fakecf.Result{Stdout: statusTable})
				}
				expectNoProxySecret(t, "stdout", got.Stdout, c.user)
				expectNoProxySecret(t, "stderr", got.Stderr, c.user)

				kind := "CONNECT"
				if config.SOCKS5 {
					kind = "SOCKS5"
				}
				want := []fakenet.Asked{{Kind: kind, Target: fmt.Sprintf("%s:%d", fakelog.ProxiedName, w.svc.Port())}}
				if c.user != "" {
					want[0].Offered, want[0].User, want[0].Password = true, c.user, proxyPassword
				}
				if asked := p.Asked(); !reflect.DeepEqual(asked, want) {
					t.Errorf("the proxy was asked %v, want %v", asked, want)
				}
				r := onlyRequest(t, w.svc)
				if v, ok := r.Header["Proxy-Authorization"]; ok {
					t.Errorf("the service got Proxy-Authorization %q", v)
				}
				if r.Host != fmt.Sprintf("%s:%d", fakelog.ProxiedName, w.svc.Port()) {
					t.Errorf("the service got Host %q", r.Host)
				}
			})
		}
	}
}

// A proxy reached over TLS is trusted as the target is, SSL_CERT_DIR's
// certificates included: they reach the TLS library as one bundle, from
// memory or, on libraries that take none from memory, through a file in
// memory, and the proxy's connection must get the same one.
func TestProxyOverTLSIsTrustedThroughCertificateDirectories(t *testing.T) {
	other, err := fakelog.NewCA("some other CA")
	if err != nil {
		t.Fatal(err)
	}
	for _, c := range []struct {
		name    string
		ca      func(w *world) *fakelog.CA
		trusted bool
	}{
		{"directory with the CA", func(w *world) *fakelog.CA { return w.svc.CA }, true},
		{"directory of another CA", func(*world) *fakelog.CA { return other }, false},
	} {
		t.Run(c.name, func(t *testing.T) {
			w := proxiedWorld(t)
			config := localCert(t, w)
			config.Upstream = fmt.Sprintf("127.0.0.1:%d", w.svc.Port())
			p := startProxy(t, config)
			dir := t.TempDir()
			if err := os.WriteFile(filepath.Join(dir, "ca.pem"), c.ca(w).PEM, 0o644); err != nil {
				t.Fatal(err)
			}
			delete(w.vars, "SSL_CERT_FILE")
			w.vars["SSL_CERT_DIR"] = dir
			w.vars["HTTPS_PROXY"] = p.URL("")
			got := w.run("logging", "status")
			if c.trusted {
				expectResult(t, got, fakecf.Result{Stdout: statusTable})
				want := []fakenet.Asked{{Kind: "CONNECT", Target: fmt.Sprintf("%s:%d", fakelog.ProxiedName, w.svc.Port())}}
				if asked := p.Asked(); !reflect.DeepEqual(asked, want) {
					t.Errorf("the proxy was asked %v, want %v", asked, want)
				}
				onlyRequest(t, w.svc)
				return
			}
			if got.ExitCode != 1 || got.Stdout != "" || !regexp.MustCompile(`(?i)certificate|ssl|tls`).MatchString(got.Stderr) {
				t.Errorf("status %d, stdout %q, stderr %q; want 1, nothing and a TLS error", got.ExitCode, got.Stdout, got.Stderr)
			}
			if asked := p.Asked(); len(asked) != 0 {
				t.Errorf("an untrusted proxy was asked %v", asked)
			}
			expectNoRequests(t, w.svc)
		})
	}
}

// A proxy that turns the credentials down ends the run without the request
// reaching the service, and without the password in the error.
func TestProxyRefusingTheCredentials(t *testing.T) {
	for _, socks := range []bool{false, true} {
		t.Run(fmt.Sprintf("SOCKS5 %v", socks), func(t *testing.T) {
			w := proxiedWorld(t)
			p := startProxy(t, fakenet.ProxyConfig{User: "alice", Password: "another", SOCKS5: socks,
				Upstream: fmt.Sprintf("127.0.0.1:%d", w.svc.Port())})
			w.vars["HTTPS_PROXY"] = p.URL("alice:" + proxyPassword)
			got := w.run("logging", "status")
			prefix := `Get "` + w.svc.URL(fakelog.ProxiedName) + `/v1/logging/logs": `
			if got.ExitCode != 1 || got.Stdout != "" || !strings.HasPrefix(got.Stderr, prefix) {
				t.Errorf("status %d, stdout %q, stderr %q; want 1, nothing and an error", got.ExitCode, got.Stdout, got.Stderr)
			}
			expectNoProxySecret(t, "stderr", got.Stderr, "alice")
			if len(p.Asked()) == 0 {
				t.Errorf("the proxy was never asked")
			}
			expectNoRequests(t, w.svc)
		})
	}
}

// A proxy setting that cannot be used fails the request before anything is
// sent, naming the variable and showing the value with its password
// replaced, as Go's URL redaction shows it.
func TestProxySettingThatCannotBeUsedIsShownWithoutThePassword(t *testing.T) {
	cases := []struct{ value, shown, reason string }{
		{"http://alice:" + proxyPassword + "@127.0.0.1:99999", "http://alice:xxxxx@127.0.0.1:99999", "port out of range"},
		{"ftp://alice:" + proxyPassword + "@127.0.0.1:21", "ftp://alice:xxxxx@127.0.0.1:21", `unsupported scheme "ftp"`},
		{"http://alice:" + proxyPassword + "@[::1:3128", "http://alice:xxxxx@[::1:3128", "missing ']' in host"},
		{"http://alice:" + proxyPassword + "@[::1::2]:3128", "http://alice:xxxxx@[::1::2]:3128", "invalid IPv6 address in host"},
		{"alice:" + proxyPassword + "@127.0.0.1:3128x", "alice:xxxxx@127.0.0.1:3128x", "invalid port after host"},
		{"http://alice:pr0xy/S3cr3t@127.0.0.1:3128", "http://alice:xxxxx@127.0.0.1:3128", "invalid port after host"},
	}
	for _, c := range cases {
		for _, variable := range []string{"HTTPS_PROXY", "https_proxy"} {
			t.Run(variable+" "+c.shown, func(t *testing.T) {
				w := proxiedWorld(t)
				w.vars[variable] = c.value
				w.vars["LOGGING_DEBUG"] = "1"
				got := w.run("logging", "status")
				want := fmt.Sprintf(`Get "%s/v1/logging/logs": invalid proxy address %q in %s: %s`,
					w.svc.URL(fakelog.ProxiedName), c.shown, variable, c.reason)
				if got.ExitCode != 1 || !strings.HasSuffix(got.Stderr, "\n"+want+"\n") {
					t.Errorf("status %d, stderr %q; want 1 and ending with %q", got.ExitCode, got.Stderr, want)
				}
				for where, text := range map[string]string{"stdout": got.Stdout, "stderr": got.Stderr} {
					for _, secret := range []string{proxyPassword, "pr0xy/S3cr3t", "S3cr3t"} {
						if strings.Contains(text, secret) {
							t.Errorf("%s shows the password: %s", where, clip(text))
						}
					}
				}
				expectNoRequests(t, w.svc)
			})
		}
	}
}
