package fakelog

import (
	"io"
	"net/http"
	"testing"
)

func TestServiceRoutesByLongestPrefixAndKeepsTheEscapedPath(t *testing.T) {
	s, err := Start()
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	s.HandlePrefix("GET", "/v1/", func(Request) Reply { return Reply{Body: []byte("short")} })
	s.HandlePrefix("GET", "/v1/logging/sessions/", func(Request) Reply { return Reply{Body: []byte("long")} })
	s.HandlePrefix("DELETE", "/", func(Request) Reply { return Reply{Body: []byte("delete")} })
	s.Reply("GET", "/v1/logging/sessions/exact", Reply{Body: []byte("exact")})

	cases := []struct {
		method, path, want string
	}{
		{"GET", "/v1/logging/sessions/a%2Fb%3F", "long"},
		{"GET", "/v1/logging/sessions/exact", "exact"},
		{"GET", "/v1/logging/logs", "short"},
		{"DELETE", "/v1/logging/sessions/x", "delete"},
		{"GET", "/v2/x", "no such route\n"},
	}
	for _, c := range cases {
		req, _ := http.NewRequest(c.method, s.URL("127.0.0.1")+c.path, nil)
		resp, err := client(t, s).Do(req)
		if err != nil {
			t.Fatal(err)
		}
		body, _ := io.ReadAll(resp.Body)
		resp.Body.Close()
		if string(body) != c.want {
			t.Errorf("%s %s answered %q, want %q", c.method, c.path, body, c.want)
		}
	}
	if r := s.Requests()[0]; r.EscapedPath != "/v1/logging/sessions/a%2Fb%3F" || r.Path != "/v1/logging/sessions/a/b?" {
		t.Errorf("recorded path %q, escaped %q", r.Path, r.EscapedPath)
	}
}
