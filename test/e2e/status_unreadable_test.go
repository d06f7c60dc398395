package e2e

import (
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// A refusal whose body breaks off or cannot be decoded still names the
// status, followed by why the body could not be read, and fails.
func TestStatusRefusalWithAnUnreadableBody(t *testing.T) {
	cases := []struct {
		name   string
		reply  fakelog.Reply
		stderr string
	}{
		{"body shorter than announced", fakelog.Reply{Status: 500, Header: map[string]string{"Content-Length": "4096"}, Body: []byte(`{"error":`)},
			"Internal Server Error, transfer closed with 4087 bytes remaining to read\n"},
		{"body that is not the gzip it claims", fakelog.Reply{Status: 403, Header: map[string]string{"Content-Encoding": "gzip"}, Body: []byte("plainly not gzip")},
			"Forbidden, gzip: incorrect header check\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs", c.reply)
			expectResult(t, w.run("logging", "status"), fakecf.Result{Stderr: c.stderr, ExitCode: 1})
		})
	}
}
