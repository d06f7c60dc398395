package e2e

import (
	"fmt"
	"io"
	"net/http"
	"os"
	"os/signal"
	"regexp"
	"strings"
	"sync"
	"syscall"
	"testing"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

// Every command of the table against every kind of hostile reply: each run
// ends on its own with the command's own clear error or the right result,
// in bounded memory, and never follows the service to another host.

// hostileCommand is one command line with the reply a hostile case spoils
// and how the command shows each kind of outcome.
type hostileCommand struct {
	name   string
	words  []string
	stdin  string
	method string
	path   string
	// reply is the well-formed answer the cases cut, trickle or spoil.
	reply fakelog.Reply
	// other answers the command's other requests (delete's two steps).
	other map[string]fakelog.Reply
	// requests are "METHOD path" of a run that goes to its end.
	requests []string
	// want is the result for `reply`.
	want fakecf.Result
	// headFailed is the result when the reply's head cannot be read,
	// bodyFailed when its body breaks off after `partial` (or is refused
	// whole for its size); refused is the result for another status.
	headFailed func(message string) fakecf.Result
	bodyFailed func(message, partial string) fakecf.Result
	refused    func(status int, body string) fakecf.Result
	// spoil lists texts of the body that reach the output, each with its
	// form there, for the invalid UTF-8 case; raw when the command shows the
	// body's bytes undecoded.
	spoil [][2]string
	raw   bool
	// progress: stderr carries the download progress line.
	progress bool
	// endless: an endless reply is an endless transfer by design.
	endless bool
}

const (
	overLimit = "body exceeds the limit of 67108864 bytes"
	cutChunk  = "transfer closed with outstanding read data remaining"
)

func cutLength(missing int) string {
	return fmt.Sprintf("transfer closed with %d bytes remaining to read", missing)
}

// Go's decoding errors for the redirect bodies below.
func decodeError(body string) string {
	if body == "" {
		return "unexpected end of JSON input"
	}
	return fmt.Sprintf("invalid character '%c' looking for beginning of value", body[0])
}

// Failures a command writes on stderr as they are, or with a line end; the
// body variants ignore what arrived.
func errOnly(text string) fakecf.Result               { return fakecf.Result{Stderr: text, ExitCode: 1} }
func errLine(text string) fakecf.Result               { return errOnly(text + "\n") }
func lineBodyFailure(message, _ string) fakecf.Result { return errLine(message) }
func bareBodyFailure(message, _ string) fakecf.Result { return errOnly(message) }

// same spoils texts that are shown as they are in the body.
func same(words ...string) [][2]string {
	var pairs [][2]string
	for _, w := range words {
		pairs = append(pairs, [2]string{w, w})
	}
	return pairs
}

func reason(status int) string { return http.StatusText(status) }

// tableThen is the failure of a command that draws what decoded (here
// nothing) before its error line.
func tableThen(table string) func(message, partial string) fakecf.Result {
	return func(message, _ string) fakecf.Result {
		return fakecf.Result{Stdout: table, Stderr: message + "\n", ExitCode: 1}
	}
}

// refusedLine is the one line of a refusal: the reason, then the
// service's own words.
func refusedLine(status int, body string) fakecf.Result { return errLine(refusal(status, body)) }

// noToken is auth's table without a logging token, then why.
func noToken(why string) fakecf.Result {
	return fakecf.Result{Stdout: authTable("", orgGuid, spaceGuid), Stderr: "could not get a logging token: " + why + "\n", ExitCode: 1}
}

// twoLines is the error list of a refusal: the reason, then the body.
func twoLines(status int, body string) fakecf.Result {
	return errLine(reason(status) + "\n" + body)
}

const (
	transferData = "2017-06-14 line one\nline two\n"
	deleteAnswer = "deleted 1234 logs"
	noSession    = "no such session"
)

var (
	deleteFlags    = []string{"delete", "-s", "2017-06-01", "-e", "2017-06-10"}
	deleteAnnounce = announcement("2017-06-01", "2017-06-10", "*", false)
	previewRoute   = "GET /v1/logging/logs/spaces"
	deletionRoute  = "DELETE /v1/logging/logs"
	quotaBody      = `{"Usage":` + usageMember + `,"Quota":` + quotaMember + `}`
	usageBody      = `{"LogStatus":[{"SpaceId":"s1","TotalEventNumber":12.9,"TotalSizeInGzip":1.5e3,"TotalSize":1e4}]}`
	sessionList    = `{"SessionStatus":[` + sessionJSON + `]}`
)

const sessionListTable = `+--------+----------+-----------------+----------------------+----------------------+
|   ID   |  SPACE   |    USERNAME     |     CREATE-TIME      |     ACCESS-TIME      |
+--------+----------+-----------------+----------------------+----------------------+
| a1b2c3 | 5f1e2d3c | dev@example.com | 2017-06-15T08:30:00Z | 2017-06-15T09:12:44Z |
+--------+----------+-----------------+----------------------+----------------------+
`

var hostileCommands = []hostileCommand{
	{
		name: "status", words: []string{"status"}, method: "GET", path: "/v1/logging/logs",
		reply: statusReply, want: fakecf.Result{Stdout: statusTable},
		headFailed: errLine, bodyFailed: lineBodyFailure,
		refused: func(status int, body string) fakecf.Result {
			return errLine(reason(status) + ", error from loggingapi server is " + body +
				"\n, check your role of the space or try again later.")
		},
		spoil: same("2017-06-14", "AccessTrail"),
	},
	{
		name: "session create", words: []string{"session", "create"}, method: "POST", path: sessionsPath,
		reply: fakelog.JSON(sessionJSON), want: fakecf.Result{Stdout: sessionTable},
		headFailed: errLine, bodyFailed: lineBodyFailure, refused: refusedLine,
		spoil: append(same("a1b2c3", "dev@example", "5f1e2d3c", "2017-06-15T08", "2017-06-15T09"), [2]string{"access-time", "Access-Time"}),
	},
	{
		name: "session list", words: []string{"session", "list"}, method: "GET", path: sessionsPath,
		reply: fakelog.JSON(sessionList), want: fakecf.Result{Stdout: sessionListTable},
		headFailed: errLine,
		bodyFailed: tableThen(emptySessionList),
		refused:    refusedLine,
		spoil:      same("a1b2c3", "5f1e2d3c", "dev@example", "2017-06-15T08", "2017-06-15T09"),
	},
	{
		name: "session show", words: []string{"session", "show", "a1b2c3"}, method: "GET", path: sessionsPath + "/a1b2c3",
		reply: fakelog.JSON(sessionJSON), want: fakecf.Result{Stdout: sessionTable},
		headFailed: errLine, bodyFailed: lineBodyFailure, refused: refusedLine,
		spoil: append(same("a1b2c3", "5f1e2d3c", "dev@example", "2017-06-15T08", "2017-06-15T09"), [2]string{"access-time", "Access-Time"}),
	},
	{
		name: "session delete", words: []string{"session", "delete", "a1b2c3"}, method: "DELETE", path: sessionsPath + "/a1b2c3",
		reply: fakelog.Reply{Body: []byte("session a1b2c3 deleted")}, want: fakecf.Result{Stdout: messageTable("session a1b2c3 deleted")},
		headFailed: errLine,
		// What arrived is shown, unless the body was refused for its size.
		bodyFailed: func(message, partial string) fakecf.Result {
			result := errLine(message)
			if message != overLimit {
				result.Stdout = messageTable(partial)
			}
			return result
		},
		// Any status: the body is the message; another than 200 fails.
		refused: func(_ int, body string) fakecf.Result { return fakecf.Result{Stdout: messageTable(body), ExitCode: 1} },
		spoil:   same("session"), raw: true,
	},
	{
		name: "download", words: []string{"download", "s-1"}, method: "GET", path: downloadPath,
		reply: fakelog.Reply{Header: map[string]string{"Content-Range": "bytes 0-28/29"}, Body: []byte(transferData)},
		want:  fakecf.Result{Stdout: transferData, Stderr: "\n\n"},
		// Data is stored as it arrives, up to the break.
		headFailed: errLine,
		bodyFailed: func(message, partial string) fakecf.Result {
			return fakecf.Result{Stdout: partial, Stderr: message + "\n", ExitCode: 1}
		},
		// With the data on the standard output, the answer goes to stderr.
		refused: func(_ int, body string) fakecf.Result {
			return fakecf.Result{Stderr: messageTable(body), ExitCode: 1}
		},
		spoil: same("line"), raw: true, progress: true, endless: true,
	},
	{
		name: "download refused", words: []string{"download", "s-1"}, method: "GET", path: downloadPath,
		reply: fakelog.Reply{Status: http.StatusNotFound, Body: []byte(noSession)},
		want:  fakecf.Result{Stderr: messageTable(noSession), ExitCode: 1},
		// A refusal whose body breaks off is told by its reason alone.
		headFailed: errLine,
		bodyFailed: func(string, string) fakecf.Result { return errLine(reason(http.StatusNotFound)) },
		refused: func(_ int, body string) fakecf.Result {
			return fakecf.Result{Stderr: messageTable(body), ExitCode: 1}
		},
		spoil: same("such"), raw: true,
	},
	{
		name: "stream", words: []string{"stream", "s-1"}, method: "GET", path: streamPath,
		reply: fakelog.Reply{Body: []byte(transferData)}, want: fakecf.Result{Stdout: transferData, Stderr: "\n"},
		headFailed: errLine,
		bodyFailed: func(message, partial string) fakecf.Result {
			return fakecf.Result{Stdout: partial, Stderr: "\n" + message + "\n", ExitCode: 1}
		},
		refused: twoLines,
		spoil:   same("line"), raw: true, endless: true,
	},
	{
		name: "stream refused", words: []string{"stream", "s-1"}, method: "GET", path: streamPath,
		reply:      fakelog.Reply{Status: http.StatusNotFound, Body: []byte(noSession)},
		want:       twoLines(http.StatusNotFound, noSession),
		headFailed: errLine,
		bodyFailed: func(message, _ string) fakecf.Result { return twoLines(http.StatusNotFound, message) },
		refused:    twoLines,
		spoil:      same("such"), raw: true,
	},
	{
		name: "delete preview", words: deleteFlags, stdin: "y\n", method: "GET", path: "/v1/logging/logs/spaces",
		reply:    previewReply,
		other:    map[string]fakelog.Reply{deletionRoute: {Body: []byte(deleteAnswer)}},
		requests: []string{previewRoute, deletionRoute},
		want:     fakecf.Result{Stdout: deleteAnnounce + previewTable + prompt + messageTable(deleteAnswer)},
		// A preview that did not arrive whole ends the command before the
		// question: nothing is deleted.
		headFailed: errLine, bodyFailed: lineBodyFailure,
		// The status of a preview is not looked at; a body that is no
		// object shows no table, and the question still follows.
		refused: func(int, string) fakecf.Result {
			return fakecf.Result{Stdout: deleteAnnounce + prompt + messageTable(deleteAnswer)}
		},
		spoil: [][2]string{{"s1,s2", "s1,s2"}, {"space_ids", "Space Ids"}},
	},
	{
		name: "delete", words: deleteFlags, stdin: "y\n", method: "DELETE", path: "/v1/logging/logs",
		reply:    fakelog.Reply{Body: []byte(deleteAnswer)},
		other:    map[string]fakelog.Reply{previewRoute: previewReply},
		requests: []string{previewRoute, deletionRoute},
		want:     fakecf.Result{Stdout: deleteAnnounce + previewTable + prompt + messageTable(deleteAnswer)},
		headFailed: func(message string) fakecf.Result {
			return fakecf.Result{Stdout: deleteAnnounce + previewTable + prompt, Stderr: message + "\n", ExitCode: 1}
		},
		bodyFailed: func(message, _ string) fakecf.Result {
			return fakecf.Result{Stdout: deleteAnnounce + previewTable + prompt, Stderr: message + "\n", ExitCode: 1}
		},
		refused: func(_ int, body string) fakecf.Result {
			return fakecf.Result{Stdout: deleteAnnounce + previewTable + prompt + messageTable(body), ExitCode: 1}
		},
		spoil: same("deleted"), raw: true,
	},
	{
		name: "restore", words: []string{"restore", "s-42"}, method: "GET", path: "/v1/logging/logs/restore",
		reply: fakelog.JSON(`{"RestoreStatus":[` + restoreRow + `]}`), want: fakecf.Result{Stdout: restoreTable},
		headFailed: errLine, bodyFailed: lineBodyFailure, refused: twoLines,
		spoil: same("s1", "2017-06-01", "syslog", "running"),
	},
	{
		name: "option", words: []string{"option"}, method: "GET", path: "/v1/logging/logs/retention",
		reply: retentionReply, want: fakecf.Result{Stdout: retentionTable},
		headFailed: errLine, bodyFailed: lineBodyFailure, refused: refusedLine,
		spoil: same("s1"),
	},
	{
		name: "usage", words: []string{"usage"}, method: "GET", path: "/v1/logging/logs/usage",
		reply: fakelog.JSON(usageBody), want: fakecf.Result{Stdout: usageTable},
		headFailed: errLine, bodyFailed: lineBodyFailure,
		refused: refusedLine,
		spoil:   same("s1"),
	},
	{
		name: "quota usage", words: []string{"quota", "usage"}, method: "GET", path: "/v1/logging/quota",
		reply: fakelog.JSON(quotaBody), want: fakecf.Result{Stdout: quotaTable},
		headFailed: errLine,
		bodyFailed: tableThen(quotaEmptyTable),
		refused:    refusedLine,
		// Only numbers reach the table; a member name nobody reads is spoilt.
		spoil: same("Extra"),
	},
	{
		// Whatever keeps the token from the user leaves its row empty and
		// says why.
		name: "auth", words: []string{"auth"}, method: "POST", path: "/login",
		reply:      fakelog.JSON(`{"logging_token":"` + authLoggingToken + `"}`),
		want:       fakecf.Result{Stdout: authTable(authLoggingToken, orgGuid, spaceGuid)},
		headFailed: func(message string) fakecf.Result { return noToken(message) },
		bodyFailed: func(message, _ string) fakecf.Result { return noToken(message) },
		refused:    func(status int, _ string) fakecf.Result { return noToken(reason(status)) },
		spoil:      same("lt-7f3a9c2e"),
	},
	{
		name: "discard", words: []string{"discard"}, method: "POST", path: discardPath,
		reply: discardReply, want: fakecf.Result{Stdout: discardTable},
		headFailed: errLine, bodyFailed: lineBodyFailure,
		refused: func(status int, _ string) fakecf.Result { return errLine(fmt.Sprintf("%d %s", status, reason(status))) },
		spoil:   same("app-1", "syslog", "discarded", "12 files"),
	},
}

// hostileCase makes the reply of one hostile kind for a command and says
// what the command must show for it.
type hostileCase struct {
	name   string
	reply  func(c hostileCommand, here, elsewhere int) fakelog.Reply
	expect func(c hostileCommand, url string) fakecf.Result
	// fails: the run stops at the hostile reply, sending nothing after it.
	fails bool
}

// rawHead is the head of `reply` with `framing` ("Content-Length: n" or
// "Transfer-Encoding: chunked") as a server would send it.
func rawHead(reply fakelog.Reply, framing string) string {
	status := reply.Status
	if status == 0 {
		status = http.StatusOK
	}
	head := fmt.Sprintf("HTTP/1.1 %d %s\r\n", status, reason(status))
	for name, value := range reply.Header {
		head += name + ": " + value + "\r\n"
	}
	return head + framing + "\r\n\r\n"
}

func rawReply(write func(conn io.Writer)) fakelog.Reply { return fakelog.Reply{Raw: write} }

// endlessWrite writes `unit` until the client stops reading.
func endlessWrite(conn io.Writer, unit string) {
	block := []byte(strings.Repeat(unit, (64<<10)/len(unit)+1))
	for {
		if _, err := conn.Write(block); err != nil {
			return
		}
	}
}

// operation is how the client names a failed request: `Get "url"`.
func operation(method, url string) string {
	return fmt.Sprintf("%s%s %q", method[:1], strings.ToLower(method[1:]), url)
}

// spoilt replaces, in each text of `c.spoil`, the second character (the
// second and third in a longer one) with bytes that are no UTF-8 (a lead
// byte without its follower, or the lead and one follower of three), and
// returns the body and the result the command must show: the replacement
// character for each bad byte, as Go's decoder gives it, or the bytes
// themselves where the command shows the body undecoded.
func spoilt(c hostileCommand) ([]byte, fakecf.Result) {
	body, want := string(c.reply.Body), c.want
	for _, pair := range c.spoil {
		n := 1
		if len(pair[0]) >= 4 {
			n = 2
		}
		bad, shown := "\xe2\x82"[:n], strings.Repeat("\uFFFD", n)
		if c.raw {
			bad = strings.Repeat("\xff", n)
			shown = bad
		}
		body = strings.Replace(body, pair[0], pair[0][:1]+bad+pair[0][1+n:], 1)
		spoil := func(s string) string { return strings.Replace(s, pair[1], pair[1][:1]+shown+pair[1][1+n:], 1) }
		want.Stdout, want.Stderr = spoil(want.Stdout), spoil(want.Stderr)
	}
	return []byte(body), want
}

// endlessHead starts a reply with `start` and goes on with `unit` until the
// client leaves, which it must do at once with `message`.
func endlessHead(name, start, unit, message string) hostileCase {
	return hostileCase{
		name: name,
		reply: func(hostileCommand, int, int) fakelog.Reply {
			return rawReply(func(conn io.Writer) {
				io.WriteString(conn, start)
				endlessWrite(conn, unit)
			})
		},
		expect: func(c hostileCommand, url string) fakecf.Result {
			return c.headFailed(operation(c.method, url) + ": " + message)
		},
		fails: true,
	}
}

var hostileCases = []hostileCase{
	{
		name: "reply cut mid-body",
		reply: func(c hostileCommand, _, _ int) fakelog.Reply {
			return rawReply(func(conn io.Writer) {
				body := c.reply.Body
				io.WriteString(conn, rawHead(c.reply, fmt.Sprintf("Content-Length: %d", len(body)))+string(body[:len(body)/2]))
			})
		},
		expect: func(c hostileCommand, _ string) fakecf.Result {
			body := c.reply.Body
			return c.bodyFailed(cutLength(len(body)-len(body)/2), string(body[:len(body)/2]))
		},
		fails: true,
	},
	{
		name: "chunked reply cut mid-chunk",
		reply: func(c hostileCommand, _, _ int) fakelog.Reply {
			return rawReply(func(conn io.Writer) {
				body := c.reply.Body
				io.WriteString(conn, rawHead(c.reply, "Transfer-Encoding: chunked")+
					fmt.Sprintf("%x\r\n", len(body))+string(body[:len(body)/2]))
			})
		},
		expect: func(c hostileCommand, _ string) fakecf.Result {
			return c.bodyFailed(cutChunk, string(c.reply.Body[:len(c.reply.Body)/2]))
		},
		fails: true,
	},
	endlessHead("endless header line", "HTTP/1.1 200 OK\r\nX-Huge: ", "h", "reply header line too long"),
	endlessHead("endless header lines", "HTTP/1.1 200 OK\r\n", "X-More: header\r\n", "reply head too large"),
	{
		name: "endless JSON",
		reply: func(c hostileCommand, _, _ int) fakelog.Reply {
			return rawReply(func(conn io.Writer) {
				io.WriteString(conn, rawHead(c.reply, "Transfer-Encoding: chunked"))
				io.WriteString(conn, "e\r\n{\"LogStatus\":[\r\n")
				chunk := strings.Repeat(`{"Date":"2017-06-14","Count":1},`, 2000)
				endlessWrite(conn, fmt.Sprintf("%x\r\n%s\r\n", len(chunk), chunk))
			})
		},
		expect: func(c hostileCommand, _ string) fakecf.Result { return c.bodyFailed(overLimit, "") },
		fails:  true,
	},
	{
		name: "invalid UTF-8 in every shown text",
		reply: func(c hostileCommand, _, _ int) fakelog.Reply {
			r := c.reply
			r.Body, _ = spoilt(c)
			return r
		},
		expect: func(c hostileCommand, _ string) fakecf.Result {
			_, want := spoilt(c)
			return want
		},
	},
	{
		name: "slow trickle",
		reply: func(c hostileCommand, _, _ int) fakelog.Reply {
			return rawReply(func(conn io.Writer) {
				all := rawHead(c.reply, fmt.Sprintf("Content-Length: %d", len(c.reply.Body))) + string(c.reply.Body)
				for len(all) > 0 {
					n := 7
					if len(all) < n {
						n = len(all)
					}
					if _, err := io.WriteString(conn, all[:n]); err != nil {
						return
					}
					all = all[n:]
					time.Sleep(time.Millisecond)
				}
			})
		},
		expect: func(c hostileCommand, _ string) fakecf.Result { return c.want },
	},
	{
		// The service itself would take the request under the other name:
		// a second request would show that the redirect was followed.
		name: "redirect to another host",
		reply: func(c hostileCommand, here, _ int) fakelog.Reply {
			return fakelog.Reply{Status: http.StatusFound, Body: []byte("moved"),
				Header: map[string]string{"Location": fmt.Sprintf("https://api.localhost:%d%s", here, c.path)}}
		},
		expect: func(c hostileCommand, _ string) fakecf.Result { return c.refused(http.StatusFound, "moved") },
	},
	{
		name: "redirect to another port",
		reply: func(c hostileCommand, _, elsewhere int) fakelog.Reply {
			return fakelog.Reply{Status: http.StatusTemporaryRedirect,
				Header: map[string]string{"Location": fmt.Sprintf("https://logging.localhost:%d%s", elsewhere, c.path)}}
		},
		expect: func(c hostileCommand, _ string) fakecf.Result { return c.refused(http.StatusTemporaryRedirect, "") },
	},
}

// progressLine matches the download progress line without its line feed:
// a redraw after a carriage return on a terminal, a whole line elsewhere.
var progressLine = regexp.MustCompile(`(?m)(\r|^) [0-9.]+ [KMG]?i?B / (\?|[0-9.]+ [KMG]?i?B) *( *[0-9.]+%)?( [0-9.]+ [KMG]?i?B/s)?( [0-9]+s)?`)

func TestHostileRepliesToEveryCommand(t *testing.T) {
	for _, c := range hostileCommands {
		for _, h := range hostileCases {
			if h.name == "endless JSON" && c.endless {
				// An endless transfer is the feature: see
				// TestEndlessTransfersRunInFlatMemoryUntilStopped.
				continue
			}
			t.Run(c.name+"/"+h.name, func(t *testing.T) {
				w := newWorld(t)
				elsewhere, err := fakelog.Start()
				if err != nil {
					t.Fatalf("starting the other service: %v", err)
				}
				t.Cleanup(elsewhere.Close)
				w.stdin = c.stdin
				for route, reply := range c.other {
					method, path, _ := strings.Cut(route, " ")
					w.svc.Reply(method, path, reply)
				}
				w.svc.Reply(c.method, c.path, h.reply(c, w.svc.Port(), elsewhere.Port()))

				got, rss := w.runMeasured(append([]string{"logging"}, c.words...)...)
				if c.progress {
					got.Stderr = progressLine.ReplaceAllString(got.Stderr, "")
				}
				expectResult(t, got, h.expect(c, w.svc.URL("logging.localhost")+c.path))
				if limit := hostileRSSLimit(); rss > limit {
					t.Errorf("peak memory %d MiB, want at most %d MiB", rss>>20, limit>>20)
				}

				// The requests the run made: all of them, or up to the one
				// that failed; never one to the place a redirect named.
				want := c.requests
				if want == nil {
					want = []string{c.method + " " + c.path}
				}
				if h.fails {
					for i, route := range want {
						if route == c.method+" "+c.path {
							want = want[:i+1]
						}
					}
				}
				var sent []string
				for _, r := range w.svc.Requests() {
					sent = append(sent, r.Method+" "+r.Path)
					expectServiceHeaders(t, r)
				}
				expectEqualLists(t, "requests", sent, want)
				expectNoRequests(t, elsewhere)
			})
		}
	}
}

// An endless reply to download or stream is an endless transfer, which is
// the feature: it copies through a fixed buffer, in flat memory, until the
// user stops it.
func TestEndlessTransfersRunInFlatMemoryUntilStopped(t *testing.T) {
	// Children of a process that ignores SIGINT inherit that; while the
	// signal is caught here, they start with the default action.
	caught := make(chan os.Signal, 1)
	signal.Notify(caught, syscall.SIGINT)
	defer signal.Stop(caught)
	limit := hostileRSSLimit()
	chunk := strings.Repeat("2017-06-14 line\n", 4000)
	for _, command := range []string{"download", "stream"} {
		t.Run(command, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/"+command, rawReply(func(conn io.Writer) {
				io.WriteString(conn, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
				endlessWrite(conn, fmt.Sprintf("%x\r\n%s\r\n", len(chunk), chunk))
			}))
			out := &countingWriter{enough: 2 * limit, reached: make(chan struct{})}
			run := w.start(t.TempDir(), out, "logging", command, "s-1")
			select {
			case <-out.reached:
			case <-time.After(runTimeout):
				t.Fatalf("%d bytes written after %v, want %d", out.count(), runTimeout, 2*limit)
			}
			run.cmd.Process.Signal(syscall.SIGINT)
			expectInterrupted(t, run.wait(t), syscall.SIGINT)
			// Twice the bound passed through: a run that held any of it
			// would end far above the bound.
			rss := run.cmd.ProcessState.SysUsage().(*syscall.Rusage).Maxrss << 10
			t.Logf("%d MiB copied, peak memory %d MiB", out.count()>>20, rss>>20)
			if rss > limit {
				t.Errorf("peak memory %d MiB after copying %d MiB, want at most %d MiB", rss>>20, out.count()>>20, limit>>20)
			}
		})
	}
}

// countingWriter discards what it is given and closes `reached` once
// `enough` bytes have come.
type countingWriter struct {
	enough  int64
	reached chan struct{}
	once    sync.Once
	mu      sync.Mutex
	n       int64 // Guarded by mu.
}

func (c *countingWriter) Write(p []byte) (int, error) {
	c.mu.Lock()
	c.n += int64(len(p))
	done := c.n >= c.enough
	c.mu.Unlock()
	if done {
		c.once.Do(func() { close(c.reached) })
	}
	return len(p), nil
}

func (c *countingWriter) count() int64 {
	c.mu.Lock()
	defer c.mu.Unlock()
	return c.n
}
