package e2e

import (
	"encoding/json"
	"net/http"
	"regexp"
	"sort"
	"strings"
	"testing"

	"loggingplugin/e2e/fakelog"
	"loggingplugin/e2e/fakenet"
)

// sweepLines are the command lines of the secret sweep: every command and
// sub-command of the table, hidden ones included, with the arguments that
// take each as far as it goes (a session id, flags that lead to a request,
// a confirming answer for the ones that ask).
var sweepLines = [][]string{
	{"auth"},
	{"session", "create"},
	{"session", "create", "-a", "-t", "syslog"},
	{"session", "list"},
	{"session", "show", "sess-1"},
	{"session", "delete", "sess-1"},
	{"download", "sess-1"},
	{"status"},
	{"status", "-l", "-a"},
	{"restore", "sess-1"},
	{"usage"},
	{"option"},
	{"option", "-r", "7", "-a"},
	{"discard"},
	{"discard", "-a", "-t", "syslog"},
	{"delete"},
	{"quota", "usage"},
	{"stream", "sess-1"},
	{"stream", "sess-1", "--gzip"},
}

// plausibleReply answers any request of the plug-in the way the service
// would, so that every command gets past its request whatever it asks.
func plausibleReply(r fakelog.Request) fakelog.Reply {
	object := func(v interface{}) fakelog.Reply {
		body, _ := json.Marshal(v)
		return fakelog.JSON(string(body))
	}
	row := map[string]interface{}{
		"Date": "2017-06-14", "Count": 12, "Size": 3456, "TypesInStr": "syslog", "Type": "syslog",
		"Searchable": true, "SpaceId": spaceGuid, "retention": 30, "Alias": "app-1",
		"Status": "done", "Message": "ok",
	}
	session := map[string]interface{}{
		"ID": "sess-1", "Space": spaceGuid, "CreateTime": "2017-06-14T10:00:00Z",
		"AccessTime": "2017-06-14T10:05:00Z", "Start": "2017-06-01", "End": "2017-06-14",
		"Type": "syslog", "Status": "ready",
	}
	switch {
	case r.Path == "/login":
		return object(map[string]string{"logging_token": "lt-sweep-token"})
	case r.Path == "/v1/logging/logs/download" || r.Path == "/v1/logging/logs/stream":
		data := "2017-06-14T10:00:00Z app-1 started\n2017-06-14T10:00:01Z app-1 ready\n"
		return fakelog.Reply{Status: http.StatusOK, Body: []byte(data), Header: map[string]string{
			"Content-Type":  "application/octet-stream",
			"Content-Range": "bytes 0-" + itoa(len(data)-1) + "/" + itoa(len(data)),
		}}
	case r.Path == "/v1/logging/logs/restore":
		return object(map[string]interface{}{"RestoreStatus": []interface{}{map[string]interface{}{
			"SpaceId": spaceGuid, "Start": "2017-06-01", "Types": "syslog",
			"TotalLogCount": 120, "RestoredLogCount": 60, "Status": "running"}}})
	case r.Path == "/v1/logging/logs/spaces":
		return object(map[string]interface{}{spaceGuid: map[string]interface{}{"Count": 12, "Size": 3456}})
	case r.Path == "/v1/logging/logs" && r.Method == "DELETE":
		return fakelog.Reply{Status: http.StatusOK, Body: []byte("deleted 12 logs")}
	case r.Path == "/v1/logging/quota":
		return object(map[string]interface{}{
			"Quota": map[string]interface{}{"Space": 1000, "Account": 10000},
			"Usage": map[string]interface{}{"Space": 12, "Account": 120}})
	case r.Path == "/v1/logging/sessions" && r.Method == "POST":
		return object(session)
	case r.Path == "/v1/logging/sessions":
		return object(map[string]interface{}{"SessionStatus": []interface{}{session}})
	case strings.HasPrefix(r.Path, "/v1/logging/sessions/"):
		return object(session)
	default:
		return object(map[string]interface{}{"LogStatus": []interface{}{row}})
	}
}

func itoa(n int) string {
	b, _ := json.Marshal(n)
	return string(b)
}

// listedCommands are the names a help text lists under "COMMANDS:".
func listedCommands(help string) []string {
	_, list, _ := strings.Cut(help, "COMMANDS:\n")
	var names []string
	for _, line := range strings.Split(list, "\n") {
		if !strings.HasPrefix(line, "     ") {
			break
		}
		name := strings.TrimSuffix(strings.Fields(line)[0], ",")
		if name != "help" {
			names = append(names, name)
		}
	}
	return names
}

// Every command the help lists, and every sub-command of the groups it
// lists, is in the sweep, so a command added later cannot slip past it.
func TestSecretSweepCoversTheCommandTable(t *testing.T) {
	swept := map[string]bool{}
	for _, line := range sweepLines {
		swept[line[0]] = true
		if len(line) > 1 && !strings.HasPrefix(line[1], "-") {
			swept[line[0]+" "+line[1]] = true
		}
	}
	w := newWorld(t)
	top := listedCommands(w.run("logging", "--help").Stdout)
	if len(top) == 0 {
		t.Fatal("the application help lists no commands")
	}
	var missing []string
	for _, name := range top {
		if !swept[name] {
			missing = append(missing, name)
		}
		group := w.run("logging", name, "--help").Stdout
		if !strings.Contains(group, "COMMANDS:") {
			continue
		}
		for _, sub := range listedCommands(group) {
			if !swept[name+" "+sub] {
				missing = append(missing, name+" "+sub)
			}
		}
	}
	sort.Strings(missing)
	if len(missing) > 0 {
		t.Errorf("commands the secret sweep does not run: %v", missing)
	}
}

var maskedTokenRE = regexp.MustCompile(`(?m)^X-Auth-Token: (.*)\r$`)

// No command shows the user's access token, in any output, with or without
// debugging; debugging dumps every request with the token masked.
func TestSecretSweepNoCommandShowsTheAccessToken(t *testing.T) {
	for _, debug := range []string{"1", ""} {
		for _, line := range sweepLines {
			name := strings.Join(line, " ")
			if debug != "" {
				name += " with LOGGING_DEBUG=1"
			}
			t.Run(name, func(t *testing.T) {
				w := newWorld(t)
				if debug != "" {
					w.vars["LOGGING_DEBUG"] = debug
				}
				w.stdin = "yes\n"
				w.svc.Fallback(plausibleReply)
				got := w.run(append([]string{"logging"}, line...)...)
				expectNoSecret(t, "stdout", got.Stdout)
				expectNoSecret(t, "stderr", got.Stderr)

				// The secret was in play: every request carried it.
				reqs := w.svc.Requests()
				for _, r := range reqs {
					if v := r.Header.Get("X-Auth-Token"); v != bareToken {
						t.Errorf("%s %s carried X-Auth-Token %q, want the access token", r.Method, r.Path, v)
					}
				}
				if debug == "" {
					if strings.Contains(got.Stderr, "DumpRequest") {
						t.Errorf("debug output without LOGGING_DEBUG:\n%s", got.Stderr)
					}
					return
				}
				// Each request was dumped before it went out, showing the
				// marker where the token would be.
				dumped := maskedTokenRE.FindAllStringSubmatch(got.Stderr, -1)
				if len(dumped) < len(reqs) {
					t.Errorf("%d requests but %d request dumps", len(reqs), len(dumped))
				}
				for _, m := range dumped {
					if m[1] != redacted {
						t.Errorf("a request dump shows X-Auth-Token %q", m[1])
					}
				}
			})
		}
	}
}

// The same holds when the token comes from the environment rather than
// the host.
func TestSecretSweepWithTheTokenInTheEnvironment(t *testing.T) {
	for _, line := range [][]string{{"auth"}, {"discard"}, {"status"}} {
		t.Run(strings.Join(line, " "), func(t *testing.T) {
			w := newWorld(t)
			w.vars["LOGGING_DEBUG"] = "true"
			w.vars["LOGGING_TOKEN"] = hostToken
			w.svc.Fallback(plausibleReply)
			got := w.run(append([]string{"logging"}, line...)...)
			expectNoSecret(t, "stdout", got.Stdout)
			expectNoSecret(t, "stderr", got.Stderr)
			if len(w.svc.Requests()) == 0 {
				t.Errorf("no request reached the service")
			}
			for _, c := range w.host.Calls() {
				if c.Method == "AccessToken" {
					t.Errorf("the host was asked for the token the environment holds")
				}
			}
		})
	}
}

// Under proxy settings too, no command shows the access token or the
// proxy's password, with or without debugging: through a proxy that asks
// for credentials, the proxy gets them and the service never does; with a
// setting that cannot be used, nothing is sent and the error shows the
// setting with its password redacted.
func TestSecretSweepUnderProxySettings(t *testing.T) {
	settings := []struct {
		name    string
		value   func(p *fakenet.Proxy) string
		carries bool
	}{
		{"through a proxy with credentials", func(p *fakenet.Proxy) string { return p.URL("alice:" + proxyPassword) }, true},
		{"with a proxy setting that cannot be used", func(*fakenet.Proxy) string {
			return "http://alice:" + proxyPassword + "@127.0.0.1:99999"
		}, false},
	}
	for _, setting := range settings {
		for _, debug := range []string{"1", ""} {
			for _, line := range sweepLines {
				name := setting.name + " " + strings.Join(line, " ")
				if debug != "" {
					name += " with LOGGING_DEBUG=1"
				}
				t.Run(name, func(t *testing.T) {
					w := proxiedWorld(t)
					p := startProxy(t, fakenet.ProxyConfig{User: "alice", Password: proxyPassword,
						Upstream: "127.0.0.1:" + itoa(w.svc.Port())})
					w.vars["HTTPS_PROXY"] = setting.value(p)
					if debug != "" {
						w.vars["LOGGING_DEBUG"] = debug
					}
					w.stdin = "yes\n"
					w.svc.Fallback(plausibleReply)
					got := w.run(append([]string{"logging"}, line...)...)
					for where, text := range map[string]string{"stdout": got.Stdout, "stderr": got.Stderr} {
						expectNoSecret(t, where, text)
						expectNoProxySecret(t, where, text, "alice")
					}
					reqs := w.svc.Requests()
					if !setting.carries {
						expectNoRequests(t, w.svc)
						// Commands that report the failure (auth, without
						// debugging, only empties a row) show the setting
						// redacted.
						if strings.Contains(got.Stderr, "proxy address") &&
							!strings.Contains(got.Stderr, `proxy address "http://alice:xxxxx@127.0.0.1:99999"`) {
							t.Errorf("stderr %q does not show the setting redacted", got.Stderr)
						}
						return
					}
					if len(reqs) == 0 {
						t.Errorf("no request reached the service")
					}
					for _, r := range reqs {
						if v, ok := r.Header["Proxy-Authorization"]; ok {
							t.Errorf("%s %s carried Proxy-Authorization %q to the service", r.Method, r.Path, v)
						}
					}
					for _, a := range p.Asked() {
						if !a.Offered || a.User != "alice" || a.Password != proxyPassword {
							t.Errorf("the proxy was asked %v without the credentials", a)
						}
					}
				})
			}
		}
	}
}
