package e2e

import (
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const (
	quotaMember = `{"Dashboard":10,"Session":5,"Restore":2.75,"Backup":0,"Stream":3,"Download":100,"Ingest":1e9,"Extra":"x"}`
	usageMember = `{"Ingest":123456789,"Download":12.5,"Stream":0,"Backup":0,"Restore":0.5,"Session":1,"Dashboard":4}`
)

const quotaTable = `+-------+-----------+---------+---------+--------+--------+----------+------------+
| TYPE  | DASHBOARD | SESSION | RESTORE | BACKUP | STREAM | DOWNLOAD |   INGEST   |
+-------+-----------+---------+---------+--------+--------+----------+------------+
| Quota |        10 |       5 |       2 |      0 |      3 |      100 | 1000000000 |
| Usage |         4 |       1 |       0 |      0 |      0 |       12 |  123456789 |
+-------+-----------+---------+---------+--------+--------+----------+------------+
`

const quotaUsageOnly = `+-------+-----------+---------+---------+--------+--------+----------+-----------+
| TYPE  | DASHBOARD | SESSION | RESTORE | BACKUP | STREAM | DOWNLOAD |  INGEST   |
+-------+-----------+---------+---------+--------+--------+----------+-----------+
|       |           |         |         |        |        |          |           |
| Usage |         4 |       1 |       0 |      0 |      0 |       12 | 123456789 |
+-------+-----------+---------+---------+--------+--------+----------+-----------+
`

const quotaEmptyTable = `+------+-----------+---------+---------+--------+--------+----------+--------+
| TYPE | DASHBOARD | SESSION | RESTORE | BACKUP | STREAM | DOWNLOAD | INGEST |
+------+-----------+---------+---------+--------+--------+----------+--------+
|      |           |         |         |        |        |          |        |
|      |           |         |         |        |        |          |        |
+------+-----------+---------+---------+--------+--------+----------+--------+
`

func TestQuotaUsageShowsQuotaThenUsage(t *testing.T) {
	cases := []struct {
		name  string
		reply fakelog.Reply
		table string
	}{
		{"both", fakelog.JSON(`{"Usage":` + usageMember + `,"Quota":` + quotaMember + `,"Other":[1]}`), quotaTable},
		{"usage only", fakelog.JSON(`{"Usage":` + usageMember + `}`), quotaUsageOnly},
		{"empty object", fakelog.JSON(`{}`), quotaEmptyTable},
		{"null", fakelog.JSON(`null`), quotaEmptyTable},
		{"members in another case", fakelog.JSON(`{"quota":` + quotaMember + `,"USAGE":` + usageMember + `}`), quotaEmptyTable},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/quota", c.reply)
			expectResult(t, w.run("logging", "quota", "usage"), fakecf.Result{Stdout: c.table})
			expectBareGet(t, w.svc, "/v1/logging/quota")
		})
	}
}

func TestQuotaUsageReplyThatDoesNotDecode(t *testing.T) {
	cases := []struct {
		body  string
		error string
	}{
		{`quota: none`, "invalid character 'q' looking for beginning of value"},
		{`{"Quota":`, "unexpected end of JSON input"},
		{``, "unexpected end of JSON input"},
		{`[` + quotaMember + `]`, "json: cannot unmarshal array into Go value of type map[string]interface {}"},
		{`"Quota"`, "json: cannot unmarshal string into Go value of type map[string]interface {}"},
	}
	for _, c := range cases {
		t.Run(c.body, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/quota", fakelog.JSON(c.body))
			expectResult(t, w.run("logging", "quota", "usage"), fakecf.Result{Stdout: quotaEmptyTable, Stderr: c.error + "\n", ExitCode: 1})
		})
	}
}

// A member of the wrong form is never drawn as a row: no table, one line
// naming the member and, for a field, the field.
func TestQuotaUsageMemberOfTheWrongFormPrintsNoTable(t *testing.T) {
	cases := []struct {
		name  string
		body  string
		error string
	}{
		{"null member", `{"Quota":null,"Usage":` + usageMember + `}`, `quota reply: "Quota" is not an object`},
		{"number member", `{"Quota":` + quotaMember + `,"Usage":7}`, `quota reply: "Usage" is not an object`},
		{"list member", `{"Usage":[` + usageMember + `]}`, `quota reply: "Usage" is not an object`},
		{"field missing", `{"Quota":` + quotaMember + `,"Usage":{"Download":12.5,"Stream":0,"Backup":0,"Restore":0.5,"Session":1,"Dashboard":4}}`, `quota reply: "Usage" has no number "Ingest"`},
		{"first field missing", `{"Quota":{"Session":5,"Restore":2.75,"Backup":0,"Stream":3,"Download":100,"Ingest":1e9}}`, `quota reply: "Quota" has no number "Dashboard"`},
		{"text field", `{"Quota":` + strings.Replace(quotaMember, `"Session":5`, `"Session":"5"`, 1) + `,"Usage":` + usageMember + `}`, `quota reply: "Quota" has no number "Session"`},
		{"null field", `{"Quota":` + quotaMember + `,"Usage":` + strings.Replace(usageMember, `"Stream":0`, `"Stream":null`, 1) + `}`, `quota reply: "Usage" has no number "Stream"`},
		{"field out of range", `{"Quota":` + strings.Replace(quotaMember, `"Backup":0`, `"Backup":1e999`, 1) + `}`, `quota reply: "Quota" has no number "Backup"`},
		// Quota is checked first.
		{"both wrong", `{"Usage":{},"Quota":true}`, `quota reply: "Quota" is not an object`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.svc.Reply("GET", "/v1/logging/quota", fakelog.JSON(c.body))
			expectResult(t, w.run("logging", "quota", "usage"), fakecf.Result{Stderr: c.error + "\n", ExitCode: 1})
		})
	}
}

func TestQuotaUsageWhenTheServiceCannotBeReached(t *testing.T) {
	w := newWorld(t)
	endpoint := unreachableEndpoint(t)
	w.vars["LOGGING_ENDPOINT"] = endpoint
	expectTransportError(t, w.run("logging", "quota", "usage"), endpoint)
}
