// Package fakenet holds what stands between the plug-in and the fake log
// service in scenarios about the network: forward proxies (HTTP CONNECT,
// over TCP or TLS, and SOCKS5), optionally asking for credentials or
// refusing everything, each recording what it was asked; and a middlebox
// that terminates TLS in front of the service with a certificate of its
// own and may compress replies on its own account.
package fakenet

import (
	"bufio"
	"crypto/tls"
	"encoding/base64"
	"fmt"
	"io"
	"net"
	"net/http"
	"strings"
	"sync"
)

// Asked is one request a proxy received.
type Asked struct {
	// Kind is "CONNECT", another HTTP method, or "SOCKS5".
	Kind string
	// Target is the "host:port" the client asked to reach.
	Target string
	// User and Password are the credentials the client offered; Offered
	// is false when it offered none.
	Offered        bool
	User, Password string
}

// ProxyConfig says how a proxy behaves.
type ProxyConfig struct {
	// User and Password, when User is set, are required of every client;
	// others are answered 407 (or refused by SOCKS5).
	User, Password string
	// Refuse answers every request with 403 Forbidden (SOCKS5: "not
	// allowed by ruleset"), after recording it.
	Refuse bool
	// Upstream is where every tunnel leads ("127.0.0.1:port"), whatever
	// host the client named; empty leads to the named host.
	Upstream string
	// TLS, when set, makes the proxy speak TLS to its clients.
	TLS *tls.Certificate
	// SOCKS5 makes it a SOCKS5 proxy instead of an HTTP one.
	SOCKS5 bool
}

// Proxy is a running forward proxy on the loopback interface.
type Proxy struct {
	config   ProxyConfig
	listener net.Listener

	mu    sync.Mutex
	asked []Asked           // Guarded by mu.
	conns map[net.Conn]bool // Guarded by mu.
}

// StartProxy listens on 127.0.0.1 at a port the system picks, until Close.
func StartProxy(config ProxyConfig) (*Proxy, error) {
	l, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		return nil, err
	}
	if config.TLS != nil {
		l = tls.NewListener(l, &tls.Config{Certificates: []tls.Certificate{*config.TLS}, MinVersion: tls.VersionTLS12})
	}
	p := &Proxy{config: config, listener: l, conns: map[net.Conn]bool{}}
	go p.serve()
	return p, nil
}

// Address is the proxy's "127.0.0.1:port".
func (p *Proxy) Address() string { return p.listener.Addr().String() }

// URL is the proxy as a proxy variable names it: the scheme the proxy
// speaks, then `userinfo` and "@" when userinfo is not empty, then the
// address.
func (p *Proxy) URL(userinfo string) string {
	scheme := "http"
	switch {
	case p.config.SOCKS5:
		scheme = "socks5"
	case p.config.TLS != nil:
		scheme = "https"
	}
	if userinfo != "" {
		userinfo += "@"
	}
	return scheme + "://" + userinfo + p.Address()
}

// Asked returns the requests received so far, in order of arrival.
func (p *Proxy) Asked() []Asked {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([]Asked(nil), p.asked...)
}

// Close stops the proxy and every tunnel it holds.
func (p *Proxy) Close() {
	p.listener.Close()
	p.mu.Lock()
	defer p.mu.Unlock()
	for conn := range p.conns {
		conn.Close()
	}
	p.conns = nil
}

func (p *Proxy) serve() {
	for {
		conn, err := p.listener.Accept()
		if err != nil {
			return
		}
		if !p.track(conn, true) {
			conn.Close()
			return
		}
		go func() {
			defer p.track(conn, false)
			defer conn.Close()
			if p.config.SOCKS5 {
				p.serveSOCKS5(conn)
			} else {
				p.serveHTTP(conn)
			}
		}()
	}
}

// track adds or removes a connection to close on Close; false when the
// proxy is closed already.
func (p *Proxy) track(conn net.Conn, add bool) bool {
	p.mu.Lock()
	defer p.mu.Unlock()
	if !add {
		delete(p.conns, conn)
		return true
	}
	if p.conns == nil {
		return false
	}
	p.conns[conn] = true
	return true
}

func (p *Proxy) record(a Asked) {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.asked = append(p.asked, a)
}

func (p *Proxy) allowed(a Asked) bool {
	return p.config.User == "" || (a.Offered && a.User == p.config.User && a.Password == p.config.Password)
}

func (p *Proxy) serveHTTP(conn net.Conn) {
	reader := bufio.NewReader(conn)
	req, err := http.ReadRequest(reader)
	if err != nil {
		return
	}
	a := Asked{Kind: req.Method, Target: req.Host}
	if user, password, ok := basicCredentials(req.Header.Get("Proxy-Authorization")); ok {
		a.Offered, a.User, a.Password = true, user, password
	}
	p.record(a)
	switch {
	case p.config.Refuse:
		io.WriteString(conn, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
		return
	case !p.allowed(a):
		io.WriteString(conn, "HTTP/1.1 407 Proxy Authentication Required\r\n"+
			"Proxy-Authenticate: Basic realm=\"e2e\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
		return
	case req.Method != http.MethodConnect:
		io.WriteString(conn, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
		return
	}
	upstream, err := net.Dial("tcp", p.upstream(req.Host))
	if err != nil {
		io.WriteString(conn, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
		return
	}
	defer upstream.Close()
	io.WriteString(conn, "HTTP/1.1 200 Connection established\r\n\r\n")
	pipe(conn, reader, upstream)
}

func (p *Proxy) upstream(target string) string {
	if p.config.Upstream != "" {
		return p.config.Upstream
	}
	return target
}

// basicCredentials reads a "Basic" authorization value.
func basicCredentials(value string) (user, password string, ok bool) {
	const prefix = "Basic "
	if !strings.HasPrefix(value, prefix) {
		return "", "", false
	}
	decoded, err := base64.StdEncoding.DecodeString(value[len(prefix):])
	if err != nil {
		return "", "", false
	}
	return strings.Cut(string(decoded), ":")
}

// pipe copies both ways until either side ends; `reader` holds what the
// client sent after its request.
func pipe(client net.Conn, reader io.Reader, upstream net.Conn) {
	done := make(chan struct{}, 2)
	go func() {
		io.Copy(upstream, reader)
		done <- struct{}{}
	}()
	go func() {
		io.Copy(client, upstream)
		done <- struct{}{}
	}()
	<-done
}

// String names the request in test failures.
func (a Asked) String() string {
	if !a.Offered {
		return fmt.Sprintf("%s %s", a.Kind, a.Target)
	}
	return fmt.Sprintf("%s %s as %q", a.Kind, a.Target, a.User)
}
