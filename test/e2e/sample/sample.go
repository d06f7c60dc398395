// Package sample gives the fake log service plausible data, so that the
// simulator shows a person what the plug-in looks like against a real
// account: a few log types over the last weeks, more of them account-wide
// than in one space.
package sample

import (
	"encoding/json"
	"fmt"
	"hash/fnv"
	"net/http"
	"sort"
	"strings"
	"time"

	"loggingplugin/e2e/fakelog"
)

// Types are the log types the sample account holds.
var Types = []string{"AccessTrail", "activity", "audit", "syslog"}

// maxDays bounds the range one status request may cover.
const maxDays = 92

// Install answers the status requests of the service from generated data.
// Requests must carry `token` (without its type prefix); the data depend on
// the space id and the clock `now`.
func Install(svc *fakelog.Service, token string, now func() time.Time) {
	svc.Handle("GET", "/v1/logging/logs", func(r fakelog.Request) fakelog.Reply {
		if reply, ok := authorised(r, token); !ok {
			return reply
		}
		return Status(r, now())
	})
	installTransfers(svc, token)
	installAdmin(svc, token, now)
	installSessions(svc, token, now)
	installAuth(svc, token, now)
	svc.Fallback(func(r fakelog.Request) fakelog.Reply {
		if reply, ok := authorised(r, token); !ok {
			return reply
		}
		return errorReply(http.StatusNotImplemented, fmt.Sprintf("%s %s is not served by the simulator", r.Method, r.Path))
	})
}

func authorised(r fakelog.Request, token string) (fakelog.Reply, bool) {
	if r.Header.Get("X-Auth-Token") != token {
		return errorReply(http.StatusUnauthorized, "invalid or expired token"), false
	}
	return fakelog.Reply{}, true
}

func errorReply(status int, message string) fakelog.Reply {
	body, _ := json.Marshal(map[string]string{"message": message})
	return fakelog.Reply{Status: status, Header: map[string]string{"Content-Type": "application/json"}, Body: body}
}

type filter struct {
	AtAccountLevel bool
	Start          *string
	End            *string
	Type           string
}

// Status answers one status request: one row per day, or per day and type
// with the query listType=true, for the days of the filter up to today.
func Status(r fakelog.Request, now time.Time) fakelog.Reply {
	var f filter
	if len(r.Body) > 0 {
		if err := json.Unmarshal(r.Body, &f); err != nil {
			return errorReply(http.StatusBadRequest, "filter is not valid JSON: "+err.Error())
		}
	}
	space := r.Header.Get("X-Auth-Project-Id")
	if space == "" && !f.AtAccountLevel {
		return errorReply(http.StatusBadRequest, "no space given")
	}
	today := now.UTC().Truncate(24 * time.Hour)
	start, end := today.AddDate(0, 0, -13), today
	for _, d := range []struct {
		text *string
		day  *time.Time
		name string
	}{{f.Start, &start, "start"}, {f.End, &end, "end"}} {
		if d.text == nil {
			continue
		}
		day, err := time.Parse("2006-01-02", *d.text)
		if err != nil {
			return errorReply(http.StatusBadRequest, fmt.Sprintf("%s date %q is not YYYY-MM-DD", d.name, *d.text))
		}
		*d.day = day
	}
	if end.After(today) {
		end = today
	}
	if end.Sub(start) > maxDays*24*time.Hour {
		return errorReply(http.StatusBadRequest, fmt.Sprintf("the range may cover at most %d days", maxDays))
	}
	byType := r.RawQuery == "listType=true"

	rows := []map[string]interface{}{}
	for day := start; !day.After(end); day = day.AddDate(0, 0, 1) {
		date := day.Format("2006-01-02")
		searchable := today.Sub(day) < 7*24*time.Hour
		var types []string
		count, size := 0, 0
		for _, typ := range Types {
			if f.Type != "*" && f.Type != typ {
				continue
			}
			c, s := amount(date, typ, f.AtAccountLevel)
			if c == 0 {
				continue
			}
			if byType {
				rows = append(rows, map[string]interface{}{"Date": date, "Count": c, "Size": s, "Type": typ, "Searchable": searchable})
				continue
			}
			types = append(types, typ)
			count += c
			size += s
		}
		if !byType && count > 0 {
			sort.Strings(types)
			rows = append(rows, map[string]interface{}{"Date": date, "Count": count, "Size": size, "TypesInStr": strings.Join(types, ","), "Searchable": searchable})
		}
	}
	body, _ := json.Marshal(map[string]interface{}{"LogStatus": rows})
	return fakelog.Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "application/json"}, Body: body}
}

// amount makes up a stable log count and size for one day and type, in the
// space or (several times as many) account-wide; some types are missing on
// some days.
func amount(date, typ string, account bool) (count, size int) {
	h := fnv.New64a()
	fmt.Fprintf(h, "%s|%s", date, typ)
	v := h.Sum64()
	if v%5 == 0 && typ != "syslog" {
		return 0, 0
	}
	count = int(v>>8%4000) + 40
	if typ == "syslog" {
		count *= 6
	}
	if account {
		count *= 3 + int(v>>20%3)
	}
	return count, count * (180 + int(v>>32%300))
}
