package fakelog

import (
	"compress/gzip"
	"crypto/tls"
	"crypto/x509"
	"io"
	"net/http"
	"strings"
	"testing"
	"time"
)

func client(t *testing.T, s *Service, protos ...string) *http.Client {
	t.Helper()
	pool := x509.NewCertPool()
	if !pool.AppendCertsFromPEM(s.CA.PEM) {
		t.Fatal("CA PEM not usable")
	}
	return &http.Client{Transport: &http.Transport{
		TLSClientConfig:    &tls.Config{RootCAs: pool, ServerName: "logging.localhost", NextProtos: protos},
		DisableCompression: true,
	}}
}

func TestServiceRecordsRequestsAndRepliesAsScripted(t *testing.T) {
	s, err := Start()
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	s.Reply("GET", "/v1/logging/logs", Reply{Status: 403, Body: []byte("denied"), Gzip: true})

	req, _ := http.NewRequest("GET", s.URL("127.0.0.1")+"/v1/logging/logs?listType=true", strings.NewReader(`{"A":1}`))
	req.Header.Set("X-Auth-Token", "")
	resp, err := client(t, s, "h2", "http/1.1").Do(req)
	if err != nil {
		t.Fatal(err)
	}
	defer resp.Body.Close()
	if resp.StatusCode != 403 || resp.Proto != "HTTP/1.1" || resp.Header.Get("Content-Encoding") != "gzip" {
		t.Errorf("status %d, %s, encoding %q", resp.StatusCode, resp.Proto, resp.Header.Get("Content-Encoding"))
	}
	z, err := gzip.NewReader(resp.Body)
	if err != nil {
		t.Fatal(err)
	}
	if body, _ := io.ReadAll(z); string(body) != "denied" {
		t.Errorf("body %q", body)
	}

	reqs := s.Requests()
	if len(reqs) != 1 {
		t.Fatalf("%d requests", len(reqs))
	}
	r := reqs[0]
	if r.Method != "GET" || r.Path != "/v1/logging/logs" || r.RawQuery != "listType=true" || string(r.Body) != `{"A":1}` || r.ContentLength != 7 {
		t.Errorf("recorded %+v", r)
	}
	if v := r.Header.Values("X-Auth-Token"); len(v) != 1 || v[0] != "" {
		t.Errorf("empty header recorded as %q", v)
	}
}

func TestServiceAnswersUnknownRoutesWith404(t *testing.T) {
	s, err := Start()
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	resp, err := client(t, s).Get(s.URL("localhost") + "/nowhere")
	if err != nil {
		t.Fatal(err)
	}
	resp.Body.Close()
	if resp.StatusCode != 404 {
		t.Errorf("status %d", resp.StatusCode)
	}
}

func TestServiceCertificateIsRefusedWithoutItsCA(t *testing.T) {
	s, err := Start()
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	other, err := NewCA("other")
	if err != nil {
		t.Fatal(err)
	}
	pool := x509.NewCertPool()
	pool.AppendCertsFromPEM(other.PEM)
	c := &http.Client{Transport: &http.Transport{TLSClientConfig: &tls.Config{RootCAs: pool}}}
	if _, err := c.Get(s.URL("127.0.0.1") + "/"); err == nil {
		t.Fatal("a client trusting another CA got through")
	}
	if len(s.Requests()) != 0 {
		t.Errorf("a request was recorded")
	}
	if errs := s.WaitTLSErrors(10 * time.Second); len(errs) == 0 {
		t.Errorf("no handshake failure reported")
	}
}

// A raw answer reaches the client byte for byte, after the request was
// recorded, and its connection ends when the answer returns.
func TestRawReplyGoesOutAsWritten(t *testing.T) {
	s, err := Start()
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	s.Reply("GET", "/raw", Reply{Raw: func(conn io.Writer) {
		io.WriteString(conn, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ncut")
	}})
	pool := x509.NewCertPool()
	pool.AppendCertsFromPEM(s.CA.PEM)
	conn, err := tls.Dial("tcp", s.listener.Addr().String(),
		&tls.Config{RootCAs: pool, ServerName: "logging.localhost", NextProtos: []string{"http/1.1"}})
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	io.WriteString(conn, "GET /raw HTTP/1.1\r\nHost: logging.localhost\r\n\r\n")
	conn.SetReadDeadline(time.Now().Add(10 * time.Second))
	got, err := io.ReadAll(conn)
	if err != nil {
		t.Fatal(err)
	}
	if want := "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ncut"; string(got) != want {
		t.Errorf("got %q, want %q", got, want)
	}
	if reqs := s.Requests(); len(reqs) != 1 || reqs[0].Path != "/raw" {
		t.Errorf("recorded %+v", reqs)
	}
}
