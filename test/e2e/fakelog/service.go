// Package fakelog is a stand-in for the log service: HTTPS (HTTP/1.1 only)
// on the loopback interface, with a certificate from a CA made up at start,
// scripted replies, and a record of every request.
package fakelog

import (
	"bytes"
	"compress/gzip"
	"crypto/tls"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"strconv"
	"strings"
	"sync"
	"time"
)

// Names the server certificate is valid for. cf targets such as
// https://api.localhost:<port> make the plug-in derive
// https://logging.localhost:<port>, and the HTTP client resolves every
// *.localhost name to the loopback address itself. ProxiedName is no
// loopback name, so requests to it go through a proxy when one is set; only
// a proxy can reach it.
var Names = []string{"127.0.0.1", "localhost", "logging.localhost", "api.localhost", "logging.api.localhost", ProxiedName}

const ProxiedName = "logging.svc.test"

// Request is one request as the service received it.
type Request struct {
	Method   string
	Path     string
	RawQuery string
	Proto    string
	Host     string
	Header   http.Header
	Body     []byte
	// ContentLength is -1 when the request announced no length.
	ContentLength    int64
	TransferEncoding []string

	// EscapedPath is the path as the request line wrote it.
	EscapedPath string
}

// Reply is a scripted answer. A zero Status means 200. With Gzip the body is
// compressed and sent with "Content-Encoding: gzip".
type Reply struct {
	Status int
	Header map[string]string
	Body   []byte
	Gzip   bool
	// Stream, when set, sends the body in place of Body (and Gzip): what it
	// writes goes out at once, so it can pace the bytes, hold the reply
	// open or generate any amount. `gone` closes when the client has left.
	// Without a Content-Length in Header the body is sent chunked.
	Stream func(w io.Writer, gone <-chan struct{})
	// Raw, when set, answers in place of everything above: it takes over
	// the connection once the request has been read and writes the whole
	// reply itself, status line and head included, so it can send bytes no
	// well-behaved server would. The connection is closed when it returns,
	// or when the service closes; a write fails once the client has left.
	Raw func(conn io.Writer)
}

// JSON is a 200 reply carrying `body` as application/json.
func JSON(body string) Reply {
	return Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "application/json"}, Body: []byte(body)}
}

// Handler computes the reply to one request.
type Handler func(Request) Reply

// Service is a running fake log service.
type Service struct {
	// CA signed the server certificate; CAFile holds its PEM.
	CA     *CA
	CAFile string
	dir    string

	listener net.Listener
	server   *http.Server

	mu         sync.Mutex
	routes     map[string]Handler // Guarded by mu; key "METHOD /path".
	prefixes   []prefixRoute      // Guarded by mu.
	requests   []Request          // Guarded by mu.
	tlsErrors  []string           // Guarded by mu.
	tlsChanged chan struct{}      // Guarded by mu; closed when tlsErrors grows.
	fallback   Handler            // Guarded by mu.
	raw        map[net.Conn]bool  // Guarded by mu; connections Raw replies hold.
}

// Start generates a CA and a server certificate and serves HTTPS on
// 127.0.0.1 at a port the system picks, until Close.
func Start() (*Service, error) {
	ca, err := NewCA("logging e2e CA")
	if err != nil {
		return nil, err
	}
	cert, err := ca.Issue(Names...)
	if err != nil {
		return nil, err
	}
	dir, err := os.MkdirTemp("", "fakelog-")
	if err != nil {
		return nil, err
	}
	caFile, err := ca.WriteFile(dir)
	if err != nil {
		os.RemoveAll(dir)
		return nil, err
	}
	l, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		os.RemoveAll(dir)
		return nil, err
	}
	s := &Service{CA: ca, CAFile: caFile, dir: dir, listener: l, routes: map[string]Handler{}, tlsChanged: make(chan struct{})}
	s.server = &http.Server{
		Handler: http.HandlerFunc(s.serveHTTP),
		TLSConfig: &tls.Config{
			Certificates: []tls.Certificate{cert},
			NextProtos:   []string{"http/1.1"},
			MinVersion:   tls.VersionTLS12,
		},
		// A non-nil empty map keeps HTTP/2 off.
		TLSNextProto: map[string]func(*http.Server, *tls.Conn, http.Handler){},
		ErrorLog:     log.New(errorLog{s}, "", 0),
	}
	go s.server.ServeTLS(l, "", "")
	return s, nil
}

// Port is the port the service listens on.
func (s *Service) Port() int {
	return s.listener.Addr().(*net.TCPAddr).Port
}

// URL is the service's base address under `host` (for example
// "logging.localhost"), as LOGGING_ENDPOINT would hold it.
func (s *Service) URL(host string) string {
	return fmt.Sprintf("https://%s:%d", host, s.Port())
}

// Handle answers requests for `method` and `path` (the query is not part of
// the match) with `h`.
func (s *Service) Handle(method, path string, h Handler) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.routes[method+" "+path] = h
}

type prefixRoute struct {
	method, prefix string
	h              Handler
}

// HandlePrefix answers requests for `method` whose path starts with
// `prefix` and that no exact route matches; the longest prefix wins.
func (s *Service) HandlePrefix(method, prefix string, h Handler) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.prefixes = append(s.prefixes, prefixRoute{method, prefix, h})
}

// Reply answers requests for `method` and `path` with `r` every time.
func (s *Service) Reply(method, path string, r Reply) {
	s.Handle(method, path, func(Request) Reply { return r })
}

// Fallback answers every request no route matches; without one such
// requests get 404 with a short text.
func (s *Service) Fallback(h Handler) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.fallback = h
}

// Requests returns the requests received so far, in order of arrival.
func (s *Service) Requests() []Request {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]Request(nil), s.requests...)
}

// TLSErrors returns the server's reports of failed handshakes and other
// connection errors, such as a client refusing the certificate.
func (s *Service) TLSErrors() []string {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]string(nil), s.tlsErrors...)
}

// WaitTLSErrors waits until the server has reported at least one failed
// connection, or `limit` has passed, and returns the reports. The server
// reports a refused handshake on its own time, possibly after the client has
// gone.
func (s *Service) WaitTLSErrors(limit time.Duration) []string {
	deadline := time.NewTimer(limit)
	defer deadline.Stop()
	for {
		s.mu.Lock()
		errs, changed := append([]string(nil), s.tlsErrors...), s.tlsChanged
		s.mu.Unlock()
		if len(errs) > 0 {
			return errs
		}
		select {
		case <-changed:
		case <-deadline.C:
			return nil
		}
	}
}

// Close stops the service and removes the CA file.
func (s *Service) Close() {
	s.server.Close()
	// The server forgets connections it handed over; close them as well.
	s.mu.Lock()
	for conn := range s.raw {
		conn.Close()
	}
	s.mu.Unlock()
	os.RemoveAll(s.dir)
}

func (s *Service) serveHTTP(w http.ResponseWriter, r *http.Request) {
	body, err := io.ReadAll(r.Body)
	if err != nil {
		http.Error(w, err.Error(), http.StatusBadRequest)
		return
	}
	req := Request{
		Method:   r.Method,
		Path:     r.URL.Path,
		RawQuery: r.URL.RawQuery,
		Proto:    r.Proto,
		Host:     r.Host,
		Header:   r.Header.Clone(),
		Body:     body,

		ContentLength:    r.ContentLength,
		TransferEncoding: append([]string(nil), r.TransferEncoding...),

		EscapedPath: r.URL.EscapedPath(),
	}
	s.mu.Lock()
	s.requests = append(s.requests, req)
	h := s.routes[r.Method+" "+r.URL.Path]
	if h == nil {
		longest := -1
		for _, p := range s.prefixes {
			if p.method == r.Method && strings.HasPrefix(r.URL.Path, p.prefix) && len(p.prefix) > longest {
				h, longest = p.h, len(p.prefix)
			}
		}
	}
	if h == nil {
		h = s.fallback
	}
	s.mu.Unlock()

	reply := Reply{Status: http.StatusNotFound, Body: []byte("no such route\n")}
	if h != nil {
		reply = h(req)
	}
	if reply.Raw != nil {
		s.answerRaw(w, reply.Raw)
		return
	}
	if reply.Stream != nil {
		stream(w, r, reply)
		return
	}
	write(w, reply)
}

func (s *Service) answerRaw(w http.ResponseWriter, answer func(conn io.Writer)) {
	conn, _, err := w.(http.Hijacker).Hijack()
	if err != nil {
		http.Error(w, err.Error(), http.StatusInternalServerError)
		return
	}
	s.mu.Lock()
	if s.raw == nil {
		s.raw = map[net.Conn]bool{}
	}
	s.raw[conn] = true
	s.mu.Unlock()
	defer func() {
		s.mu.Lock()
		delete(s.raw, conn)
		s.mu.Unlock()
		conn.Close()
	}()
	answer(conn)
}

func stream(w http.ResponseWriter, r *http.Request, reply Reply) {
	for name, value := range reply.Header {
		w.Header().Set(name, value)
	}
	status := reply.Status
	if status == 0 {
		status = http.StatusOK
	}
	w.WriteHeader(status)
	flusher, _ := w.(http.Flusher)
	if flusher != nil {
		flusher.Flush()
	}
	reply.Stream(flushWriter{w, flusher}, r.Context().Done())
}

// flushWriter sends every write at once instead of when a buffer fills.
type flushWriter struct {
	w       io.Writer
	flusher http.Flusher
}

func (f flushWriter) Write(p []byte) (int, error) {
	n, err := f.w.Write(p)
	if f.flusher != nil {
		f.flusher.Flush()
	}
	return n, err
}

func write(w http.ResponseWriter, reply Reply) {
	body := reply.Body
	if reply.Gzip {
		var buffer bytes.Buffer
		z := gzip.NewWriter(&buffer)
		z.Write(body)
		z.Close()
		body = buffer.Bytes()
		w.Header().Set("Content-Encoding", "gzip")
	}
	for name, value := range reply.Header {
		w.Header().Set(name, value)
	}
	if w.Header().Get("Content-Length") == "" && w.Header().Get("Transfer-Encoding") == "" {
		w.Header().Set("Content-Length", strconv.Itoa(len(body)))
	}
	status := reply.Status
	if status == 0 {
		status = http.StatusOK
	}
	w.WriteHeader(status)
	w.Write(body)
}

// errorLog keeps what the HTTP server would log (handshake failures).
type errorLog struct{ s *Service }

func (e errorLog) Write(p []byte) (int, error) {
	e.s.mu.Lock()
	defer e.s.mu.Unlock()
	e.s.tlsErrors = append(e.s.tlsErrors, strings.TrimSpace(string(p)))
	close(e.s.tlsChanged)
	e.s.tlsChanged = make(chan struct{})
	return len(p), nil
}
