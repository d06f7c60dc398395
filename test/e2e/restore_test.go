package e2e

import (
	"fmt"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const restoreRow = `{"SpaceId":"s1","Start":"2017-06-01","Types":"syslog","TotalLogCount":120,"RestoredLogCount":60,"Status":"running"}`

const restoreTable = `+---------+------------+--------+-----------------+--------------------+---------+
| SPACEID |    DATE    | TYPES  | TOTAL-LOG-COUNT | RESTORED-LOG-COUNT | STATUS  |
+---------+------------+--------+-----------------+--------------------+---------+
| s1      | 2017-06-01 | syslog |             120 |                 60 | running |
+---------+------------+--------+-----------------+--------------------+---------+
`

// Three rows, the first two of one space: its id is shown once. The second
// row's cells carry the separator blank, which widens DATE by one.
const restoreRows = `[` + restoreRow + `,
	{"SpaceId":"s1","Start":"2017-06-02","Types":"audit","TotalLogCount":80,"RestoredLogCount":80,"Status":"done"},
	{"SpaceId":"s2","Start":"2017-06-01","Types":"syslog","TotalLogCount":5.9,"RestoredLogCount":0,"Status":"queued","Extra":1}]`

const restoreMergedTable = `+---------+-------------+--------+-----------------+--------------------+---------+
| SPACEID |    DATE     | TYPES  | TOTAL-LOG-COUNT | RESTORED-LOG-COUNT | STATUS  |
+---------+-------------+--------+-----------------+--------------------+---------+
| s1      | 2017-06-01  | syslog |             120 |                 60 | running |
+         +-------------+--------+-----------------+--------------------+---------+
|         | 2017-06-02  | audit  |              80 |                 80 | done    |
+---------+-------------+--------+-----------------+--------------------+---------+
| s2      | 2017-06-01  | syslog |               5 |                  0 | queued  |
+---------+-------------+--------+-----------------+--------------------+---------+
`

// The one-row table followed by a row whose object could not be decoded.
const restoreTableWithEmptyRow = `+---------+------------+--------+-----------------+--------------------+---------+
| SPACEID |    DATE    | TYPES  | TOTAL-LOG-COUNT | RESTORED-LOG-COUNT | STATUS  |
+---------+------------+--------+-----------------+--------------------+---------+
| s1      | 2017-06-01 | syslog |             120 |                 60 | running |
+---------+------------+--------+-----------------+--------------------+---------+
|         |            |        |                 |                    |         |
+---------+------------+--------+-----------------+--------------------+---------+
`

func TestRestoreShowsTheStateOfEachSpaceAndDay(t *testing.T) {
	cases := []struct {
		name  string
		words []string
		body  string
		table string
	}{
		{"one row", []string{"s-42"}, `{"RestoreStatus":[` + restoreRow + `]}`, restoreTable},
		{"member in another case", []string{"s-42"}, `{"restorestatus":[` + restoreRow + `],"Other":"x"}`, restoreTable},
		{"exact spelling first", []string{"s-42"}, `{"RESTORESTATUS":[],"RestoreStatus":[` + restoreRow + `]}`, restoreTable},
		{"merged space ids", []string{"s-42"}, `{"RestoreStatus":` + restoreRows + `}`, restoreMergedTable},
		{"empty list", []string{"s-42"}, `{"RestoreStatus":[],"Message":"nothing archived"}`, ""},
		{"no list", []string{"s-42"}, `{"Other":[1]}`, ""},
		{"null list", []string{"s-42"}, `{"RestoreStatus":null}`, ""},
		{"null", []string{"s-42"}, `null`, ""},
		// The id may look like anything but a flag.
		{"odd id", []string{"a b%d\t\"é"}, `{"RestoreStatus":[` + restoreRow + `]}`, restoreTable},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/restore", fakelog.JSON(c.body))
			expectResult(t, w.run(append([]string{"logging", "restore"}, c.words...)...), fakecf.Result{Stdout: c.table})
			expectBareGet(t, w.svc, "/v1/logging/logs/restore")
			expectHeader(t, w.svc.Requests()[0], "Sessionid", c.words[0])
		})
	}
}

func TestRestoreNeedsExactlyOneSessionId(t *testing.T) {
	w := newWorld(t)
	expectResult(t, w.run("logging", "restore"), fakecf.Result{Stderr: "No session id specified\n", ExitCode: 1})
	// A second id is a usage error that names it.
	help := w.run("logging", "restore", "--help").Stdout
	for _, words := range [][]string{{"s-1", "s-2"}, {"--", "s-1", "s-2"}} {
		t.Run(strings.Join(words, " "), func(t *testing.T) {
			got := w.run(append([]string{"logging", "restore"}, words...)...)
			expectResult(t, got, fakecf.Result{Stdout: "Incorrect Usage: unexpected argument \"s-2\"\n\n" + help, ExitCode: 1})
		})
	}
	expectNoRequests(t, w.svc)
}

func TestRestoreRefusedGivesStatusAndBodyLines(t *testing.T) {
	cases := []struct {
		status int
		body   string
		stderr string
	}{
		{404, "session 100% gone", "Not Found\nsession 100% gone\n"},
		{500, `{"error":"%s %d"}`, "Internal Server Error\n" + `{"error":"%s %d"}` + "\n"},
		{599, "", "\n\n"},
		// Only 200 is success, even with a good list.
		{201, `{"RestoreStatus":[` + restoreRow + `]}`, "Created\n" + `{"RestoreStatus":[` + restoreRow + `]}` + "\n"},
	}
	for _, c := range cases {
		t.Run(fmt.Sprint(c.status), func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/restore", fakelog.Reply{Status: c.status, Body: []byte(c.body)})
			expectResult(t, w.run("logging", "restore", "s-42"), fakecf.Result{Stderr: c.stderr, ExitCode: 1})
		})
	}
}

func TestRestoreRefusedWithUnreadableBody(t *testing.T) {
	w := newWorld(t)
	w.svc.Reply("GET", "/v1/logging/logs/restore", fakelog.Reply{Status: 503, Header: map[string]string{"Content-Length": "50"}, Body: []byte("busy")})
	expectResult(t, w.run("logging", "restore", "s-42"), fakecf.Result{Stderr: "Service Unavailable\ntransfer closed with 46 bytes remaining to read\n", ExitCode: 1})
}

// Whatever list could still be decoded is shown, then the decoding error on
// its line, and the run fails.
func TestRestoreAnswerThatDoesNotDecode(t *testing.T) {
	cases := []struct {
		name   string
		body   string
		stderr string
		table  string
	}{
		{"not JSON", `<html>`, "invalid character '<' looking for beginning of value\n", ""},
		{"cut short", `{"RestoreStatus":[` + restoreRow, "unexpected end of JSON input\n", ""},
		{"not an object", `[` + restoreRow + `]`, "json: cannot unmarshal array into Go value of type map[string]interface {}\n", ""},
		{"list is text", `{"RestoreStatus":"none"}`, "json: cannot unmarshal string into Go value of type []map[string]interface {}\n", ""},
		{"one row is a number", `{"RestoreStatus":[` + restoreRow + `,7]}`, "json: cannot unmarshal number into Go value of type map[string]interface {}\n",
			restoreTableWithEmptyRow},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/restore", fakelog.JSON(c.body))
			expectResult(t, w.run("logging", "restore", "s-42"), fakecf.Result{Stdout: c.table, Stderr: c.stderr, ExitCode: 1})
		})
	}
}

func TestRestoreWhenTheServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	expectTransportError(t, w.run("logging", "restore", "s-42"), endpoint)
}

// A session id cannot smuggle a header line into the request.
func TestRestoreRefusesASessionIdThatBreaksTheHeader(t *testing.T) {
	w := newWorld(t)
	endpoint := w.svc.URL("logging.localhost")
	w.vars["LOGGING_ENDPOINT"] = endpoint
	got := w.run("logging", "restore", "s-1\r\nX-Evil: 1")
	expectResult(t, got, fakecf.Result{
		Stderr:   fmt.Sprintf("Get %q: invalid header field value for \"Sessionid\"\n", endpoint+"/v1/logging/logs/restore"),
		ExitCode: 1,
	})
	expectNoRequests(t, w.svc)
}
