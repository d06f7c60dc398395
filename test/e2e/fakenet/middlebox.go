package fakenet

import (
	"bytes"
	"compress/gzip"
	"crypto/tls"
	"crypto/x509"
	"io"
	"log"
	"net"
	"net/http"
	"net/http/httputil"
	"net/url"
	"strings"
)

// MiddleboxConfig says how a middlebox behaves.
type MiddleboxConfig struct {
	// Cert is what the middlebox shows its clients.
	Cert tls.Certificate
	// Upstream is the service's base URL ("https://127.0.0.1:port"),
	// trusted through UpstreamCA (PEM).
	Upstream   string
	UpstreamCA []byte
	// Compress, when set, picks the replies the middlebox compresses on its
	// own, as a web server's gzip filter does: only for clients that accept
	// gzip, only replies not encoded already. Their Content-Length goes,
	// everything else (Content-Range included) stays.
	Compress func(*http.Response) bool
}

// Middlebox terminates TLS in front of the service and passes requests and
// replies through, headers and bodies unchanged unless it compresses them.
type Middlebox struct {
	listener net.Listener
	server   *http.Server
}

// StartMiddlebox listens on 127.0.0.1 at a port the system picks, until
// Close.
func StartMiddlebox(config MiddleboxConfig) (*Middlebox, error) {
	upstream, err := url.Parse(config.Upstream)
	if err != nil {
		return nil, err
	}
	roots := x509.NewCertPool()
	roots.AppendCertsFromPEM(config.UpstreamCA)
	proxy := httputil.NewSingleHostReverseProxy(upstream)
	direct := proxy.Director
	proxy.Director = func(r *http.Request) {
		direct(r)
		// The service sees the request as the plug-in sent it.
		r.Header["X-Forwarded-For"] = nil
	}
	proxy.Transport = &http.Transport{TLSClientConfig: &tls.Config{RootCAs: roots}, DisableCompression: true}
	proxy.ErrorLog = log.New(io.Discard, "", 0)
	if config.Compress != nil {
		proxy.ModifyResponse = func(r *http.Response) error {
			if !strings.Contains(r.Request.Header.Get("Accept-Encoding"), "gzip") ||
				r.Header.Get("Content-Encoding") != "" || !config.Compress(r) {
				return nil
			}
			body, err := io.ReadAll(r.Body)
			r.Body.Close()
			if err != nil {
				return err
			}
			var b bytes.Buffer
			z := gzip.NewWriter(&b)
			z.Write(body)
			z.Close()
			r.Body = io.NopCloser(&b)
			r.ContentLength = -1
			r.Header.Del("Content-Length")
			r.Header.Set("Content-Encoding", "gzip")
			return nil
		}
	}
	l, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		return nil, err
	}
	m := &Middlebox{
		listener: l,
		server: &http.Server{
			Handler:   proxy,
			TLSConfig: &tls.Config{Certificates: []tls.Certificate{config.Cert}, NextProtos: []string{"http/1.1"}},
			// A non-nil empty map keeps HTTP/2 off.
			TLSNextProto: map[string]func(*http.Server, *tls.Conn, http.Handler){},
			ErrorLog:     log.New(io.Discard, "", 0),
		},
	}
	go m.server.ServeTLS(l, "", "")
	return m, nil
}

// Port is the port the middlebox listens on.
func (m *Middlebox) Port() int { return m.listener.Addr().(*net.TCPAddr).Port }

// Close stops the middlebox.
func (m *Middlebox) Close() { m.server.Close() }

// ContentTypes picks replies whose Content-Type, parameters aside, is one
// of `types`.
func ContentTypes(types ...string) func(*http.Response) bool {
	return func(r *http.Response) bool {
		t, _, _ := strings.Cut(r.Header.Get("Content-Type"), ";")
		for _, want := range types {
			if strings.TrimSpace(t) == want {
				return true
			}
		}
		return false
	}
}
