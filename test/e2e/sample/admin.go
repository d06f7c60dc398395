package sample

import (
	"encoding/json"
	"fmt"
	"net/http"
	"strings"
	"time"

	"loggingplugin/e2e/fakelog"
)

// The other spaces of the sample account, after the targeted one.
var otherSpaces = []string{"a3c1e5f7-0b2d-4c6e-8a9b-1d3f5a7c9e0b", "b7d2f4a6-1c3e-4d5f-9b8a-2e4a6c8d0f1a"}

// Retention days the sample account starts with, by position of the space.
var retentions = []int64{30, 30, 90}

const (
	minRetention = 1
	maxRetention = 3650
)

// installAdmin answers the archive administration requests: the deletion
// preview and the deletion, restores, the retention setting, storage usage
// and quota. Nothing is remembered between requests: a deletion or a new
// retention shows in its own answer only.
func installAdmin(svc *fakelog.Service, token string, now func() time.Time) {
	handle := func(method, path string, h func(fakelog.Request, time.Time) fakelog.Reply) {
		svc.Handle(method, path, func(r fakelog.Request) fakelog.Reply {
			if reply, ok := authorised(r, token); !ok {
				return reply
			}
			return h(r, now())
		})
	}
	handle("GET", "/v1/logging/logs/spaces", Preview)
	handle("DELETE", "/v1/logging/logs", Delete)
	handle("GET", "/v1/logging/logs/restore", Restore)
	handle("GET", "/v1/logging/logs/retention", Retention)
	handle("PUT", "/v1/logging/logs/retention", Retention)
	handle("GET", "/v1/logging/logs/usage", Usage)
	handle("GET", "/v1/logging/quota", Quota)
}

func jsonReply(value interface{}) fakelog.Reply {
	body, _ := json.Marshal(value)
	return fakelog.Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "application/json"}, Body: body}
}

// spacesOf lists the spaces a request covers: the targeted one, or the
// whole account.
func spacesOf(r fakelog.Request, account bool) []string {
	space := r.Header.Get("X-Auth-Project-Id")
	if !account {
		return []string{space}
	}
	return append([]string{space}, otherSpaces...)
}

// selection sums what a filter body selects, day by day as the status
// answer counts it; a reply other than 200 tells why it cannot.
func selection(r fakelog.Request, now time.Time) (days, count, size int, account bool, refused *fakelog.Reply) {
	status := Status(r, now)
	if status.Status != http.StatusOK {
		return 0, 0, 0, false, &status
	}
	var f filter
	json.Unmarshal(r.Body, &f)
	var answer struct {
		LogStatus []struct{ Count, Size int }
	}
	json.Unmarshal(status.Body, &answer)
	for _, row := range answer.LogStatus {
		count += row.Count
		size += row.Size
	}
	return len(answer.LogStatus), count, size, f.AtAccountLevel, nil
}

// Preview answers which logs a deletion with the same filter would remove.
func Preview(r fakelog.Request, now time.Time) fakelog.Reply {
	days, count, size, account, refused := selection(r, now)
	if refused != nil {
		return *refused
	}
	return jsonReply(map[string]interface{}{
		"spaces":     strings.Join(spacesOf(r, account), ", "),
		"days":       days,
		"log_count":  count,
		"total_size": size,
	})
}

// Delete answers a deletion with a line of text.
func Delete(r fakelog.Request, now time.Time) fakelog.Reply {
	days, count, _, _, refused := selection(r, now)
	if refused != nil {
		return *refused
	}
	return fakelog.Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "text/plain"},
		Body: []byte(fmt.Sprintf("%d logs of %d days deleted", count, days))}
}

// Restore answers the restore state of a session's logs: the older days
// restored, the newest under way or waiting.
func Restore(r fakelog.Request, now time.Time) fakelog.Reply {
	session := r.Header.Get("Sessionid")
	if session == "" {
		return errorReply(http.StatusBadRequest, "no session id given")
	}
	space := r.Header.Get("X-Auth-Project-Id")
	today := now.UTC().Truncate(24 * time.Hour)
	states := []string{"completed", "completed", "running", "queued"}
	rows := []map[string]interface{}{}
	for i, state := range states {
		date := today.AddDate(0, 0, i-20).Format("2006-01-02")
		total := 0
		var types []string
		for _, typ := range Types {
			if c, _ := amount(date, typ, false); c > 0 {
				total += c
				types = append(types, typ)
			}
		}
		restored := total
		switch state {
		case "running":
			restored = total * 2 / 5
		case "queued":
			restored = 0
		}
		rows = append(rows, map[string]interface{}{"SpaceId": space, "Start": date, "Types": strings.Join(types, ","),
			"TotalLogCount": total, "RestoredLogCount": restored, "Status": state, "SessionId": session})
	}
	return jsonReply(map[string]interface{}{"RestoreStatus": rows})
}

// Retention answers the retention days per space; a PUT sets them first.
func Retention(r fakelog.Request, now time.Time) fakelog.Reply {
	var body struct {
		AtAccountLevel bool
		Retention      *int64
	}
	if err := json.Unmarshal(r.Body, &body); err != nil {
		return errorReply(http.StatusBadRequest, "body is not valid JSON: "+err.Error())
	}
	if r.Method == "PUT" {
		if body.Retention == nil {
			return errorReply(http.StatusBadRequest, "no retention given")
		}
		if *body.Retention < minRetention || *body.Retention > maxRetention {
			return errorReply(http.StatusBadRequest, fmt.Sprintf("retention must be %d to %d days", minRetention, maxRetention))
		}
	}
	rows := []map[string]interface{}{}
	for i, space := range spacesOf(r, body.AtAccountLevel) {
		days := retentions[i]
		if body.Retention != nil {
			days = *body.Retention
		}
		rows = append(rows, map[string]interface{}{"SpaceId": space, "retention": days})
	}
	return jsonReply(map[string]interface{}{"LogStatus": rows})
}

// Usage answers the stored events and sizes of every space of the account
// over the last 30 days.
func Usage(r fakelog.Request, now time.Time) fakelog.Reply {
	today := now.UTC().Truncate(24 * time.Hour)
	rows := []map[string]interface{}{}
	for i, space := range spacesOf(r, true) {
		events, size := 0, 0
		for d := 0; d < 30; d++ {
			date := today.AddDate(0, 0, -d).Format("2006-01-02")
			for _, typ := range Types {
				c, s := amount(date, typ, false)
				events += c * (i + 1)
				size += s * (i + 1)
			}
		}
		rows = append(rows, map[string]interface{}{"SpaceId": space, "TotalEventNumber": events,
			"TotalSizeInGzip": size / 9, "TotalSize": size})
	}
	return jsonReply(map[string]interface{}{"LogStatus": rows})
}

// Quota answers the account's quota and today's use of it.
func Quota(r fakelog.Request, now time.Time) fakelog.Reply {
	date := now.UTC().Format("2006-01-02")
	ingested := 0
	for _, typ := range Types {
		c, _ := amount(date, typ, true)
		ingested += c
	}
	return jsonReply(map[string]interface{}{
		"Quota": map[string]int{"Dashboard": 10, "Session": 20, "Restore": 5, "Backup": 2, "Stream": 4, "Download": 50, "Ingest": 1000000},
		"Usage": map[string]int{"Dashboard": 3, "Session": 2, "Restore": 1, "Backup": 0, "Stream": 1, "Download": 12, "Ingest": ingested},
	})
}
