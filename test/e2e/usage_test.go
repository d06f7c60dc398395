package e2e

import (
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const usageTable = `+---------+--------------------+--------------------+------------+
| SPACEID | TOTAL-EVENT-NUMBER | TOTAL-SIZE-IN-GZIP | TOTAL-SIZE |
+---------+--------------------+--------------------+------------+
| s1      |                 12 |               1500 |      10000 |
+---------+--------------------+--------------------+------------+
`

const usageTwoRows = `+---------+--------------------+--------------------+------------+
| SPACEID | TOTAL-EVENT-NUMBER | TOTAL-SIZE-IN-GZIP | TOTAL-SIZE |
+---------+--------------------+--------------------+------------+
| s1      |                 12 |               1500 |      10000 |
+---------+--------------------+--------------------+------------+
| s2      |                  3 |                    |          7 |
+---------+--------------------+--------------------+------------+
`

func TestUsageShowsEachSpacesStorage(t *testing.T) {
	cases := []struct {
		name  string
		reply fakelog.Reply
		table string
	}{
		{"one space", fakelog.JSON(`{"LogStatus":[{"SpaceId":"s1","TotalEventNumber":12.9,"TotalSizeInGzip":1.5e3,"TotalSize":1e4,"Unit":"B"}],"Other":[]}`), usageTable},
		{"a size missing", fakelog.JSON(`{"LogStatus":[{"SpaceId":"s1","TotalEventNumber":12,"TotalSizeInGzip":1500,"TotalSize":10000},{"SpaceId":"s2","TotalEventNumber":3.99,"TotalSize":7}]}`), usageTwoRows},
		// The status is not looked at.
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/usage", c.reply)
			expectResult(t, w.run("logging", "usage"), fakecf.Result{Stdout: c.table})
			expectBareGet(t, w.svc, "/v1/logging/logs/usage")
		})
	}
}

func TestUsageWithoutRecordsOrWithAnUnreadableReply(t *testing.T) {
	cases := []struct {
		name   string
		reply  fakelog.Reply
		stderr string
	}{
		// The message ends in its own line feed; the framework adds another.
		{"empty list", fakelog.JSON(`{"LogStatus":[]}`), "No logs. \n\n"},
		{"empty object", fakelog.JSON(`{}`), "No logs. \n\n"},
		{"null list", fakelog.JSON(`{"LogStatus":null}`), "No logs. \n\n"},
		// Another status than 200 is a refusal, told with the service's words.
		{"empty object, status 404", fakelog.Reply{Status: 404, Body: []byte(`{}`)}, "Not Found: {}\n"},
		{"error object", fakelog.Reply{Status: 403, Body: []byte(`{"message":"forbidden"}`)}, "Forbidden: forbidden\n"},
		{"list of numbers", fakelog.JSON(`{"LogStatus":[1]}`),
			"json: cannot unmarshal number into Go value of type map[string]interface {}\n"},
		{"a list", fakelog.JSON(`[]`),
			"json: cannot unmarshal array into Go value of type map[string][]map[string]interface {}\n"},
		{"not JSON", fakelog.Reply{Status: 502, Body: []byte(`<html>Bad Gateway</html>`)},
			"Bad Gateway: <html>Bad Gateway</html>\n"},
		{"not JSON under 200", fakelog.Reply{Body: []byte(`<html>Bad Gateway</html>`)},
			"invalid character '<' looking for beginning of value\n"},
		{"empty body", fakelog.Reply{}, "unexpected end of JSON input\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/logs/usage", c.reply)
			expectResult(t, w.run("logging", "usage"), fakecf.Result{Stderr: c.stderr, ExitCode: 1})
		})
	}
}

func TestUsageWhenTheServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	expectTransportError(t, w.run("logging", "usage"), endpoint)
}
