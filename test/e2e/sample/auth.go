package sample

import (
	"encoding/json"
	"fmt"
	"hash/fnv"
	"net/http"
	"time"

	"loggingplugin/e2e/fakelog"
)

// installAuth answers the logging-token and discard requests: a token
// derived from the space, and per log type the count of logs discarded
// from the range of the filter.
func installAuth(svc *fakelog.Service, token string, now func() time.Time) {
	svc.Handle("POST", "/login", func(r fakelog.Request) fakelog.Reply {
		if reply, ok := authorised(r, token); !ok {
			return reply
		}
		return LoggingToken(r)
	})
	svc.Handle("POST", "/v1/logging/logs/discard", func(r fakelog.Request) fakelog.Reply {
		if reply, ok := authorised(r, token); !ok {
			return reply
		}
		return Discard(r, now())
	})
}

// LoggingToken answers a token request with a stable token of the space.
func LoggingToken(r fakelog.Request) fakelog.Reply {
	space := r.Header.Get("X-Auth-Project-Id")
	if space == "" {
		return errorReply(http.StatusBadRequest, "no space given")
	}
	h := fnv.New64a()
	fmt.Fprint(h, space)
	body, _ := json.Marshal(map[string]interface{}{
		"logging_token": fmt.Sprintf("lt1.%016x.%x", h.Sum64(), h.Sum64()>>17),
		"expires_in":    86400,
	})
	return fakelog.Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "application/json"}, Body: body}
}

// typedFilter is the discard request's filter.
type typedFilter struct {
	Start          string
	End            string
	Type           string
	AtAccountLevel bool
}

// Discard answers a discard request: one item per log type of the filter
// with the logs of the range it dropped.
func Discard(r fakelog.Request, now time.Time) fakelog.Reply {
	var f typedFilter
	if err := json.Unmarshal(r.Body, &f); err != nil {
		return errorReply(http.StatusBadRequest, "filter is not valid JSON: "+err.Error())
	}
	space := r.Header.Get("X-Auth-Project-Id")
	if space == "" && !f.AtAccountLevel {
		return errorReply(http.StatusBadRequest, "no space given")
	}
	start, errStart := time.Parse("2006-01-02", f.Start)
	end, errEnd := time.Parse("2006-01-02", f.End)
	if errStart != nil || errEnd != nil || start.Year() == 1 || end.Year() == 1 {
		return errorReply(http.StatusBadRequest, "start and end must be dates as YYYY-MM-DD")
	}
	today := now.UTC().Truncate(24 * time.Hour)
	if end.After(today) {
		end = today
	}
	if end.Sub(start) > maxDays*24*time.Hour {
		return errorReply(http.StatusBadRequest, fmt.Sprintf("the range may cover at most %d days", maxDays))
	}
	scope := "space"
	if f.AtAccountLevel {
		scope = "account"
	}
	items := []map[string]interface{}{}
	for _, typ := range Types {
		if f.Type != "" && f.Type != "*" && f.Type != typ {
			continue
		}
		count, days := 0, 0
		for day := start; !day.After(end); day = day.AddDate(0, 0, 1) {
			c, _ := amount(day.Format("2006-01-02"), typ, f.AtAccountLevel)
			count += c
			days++
		}
		item := map[string]interface{}{"Alias": scope + "/" + typ, "Type": typ, "Status": "discarded",
			"Message": fmt.Sprintf("%d logs of %d days", count, days)}
		if count == 0 {
			item["Status"] = "skipped"
			item["Message"] = "no logs in the range"
		}
		items = append(items, item)
	}
	body, _ := json.Marshal(map[string]interface{}{"LogStatus": items})
	return fakelog.Reply{Status: http.StatusOK, Header: map[string]string{"Content-Type": "application/json"}, Body: body}
}
