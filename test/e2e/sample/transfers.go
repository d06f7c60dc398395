package sample

import (
	"fmt"
	"hash/fnv"
	"io"
	"math/rand"
	"net/http"
	"strconv"
	"time"

	"loggingplugin/e2e/fakelog"
)

// The simulator's session logs: 6 MiB sent at about 1.5 MiB/s, so a
// download's progress line can be watched for a few seconds; a stream sends
// a line every 100 ms for 6 seconds.
const (
	downloadSize  = 6 << 20
	downloadPiece = 64 << 10
	downloadPause = 40 * time.Millisecond
	streamLines   = 60
	streamPause   = 100 * time.Millisecond
)

// installTransfers answers download and stream requests for any session id.
// Downloads honour "SIZE", so an interrupted one continues where it stopped.
func installTransfers(svc *fakelog.Service, token string) {
	svc.Handle("GET", "/v1/logging/logs/download", func(r fakelog.Request) fakelog.Reply {
		session, refusal := sessionOf(r, token)
		if session == "" {
			return refusal
		}
		data := sessionLogs(session, downloadSize)
		from := 0
		if size := r.Header.Get("Size"); size != "" {
			n, err := strconv.Atoi(size)
			if err != nil || n < 0 {
				return errorReply(http.StatusBadRequest, "SIZE is not a byte count")
			}
			from = n
		}
		if from >= len(data) {
			return fakelog.Reply{Header: map[string]string{"Content-Range": fmt.Sprintf("bytes */%d", len(data))}}
		}
		return fakelog.Reply{
			Header: map[string]string{
				"Content-Type":   "application/octet-stream",
				"Content-Range":  fmt.Sprintf("bytes %d-%d/%d", from, len(data)-1, len(data)),
				"Content-Length": strconv.Itoa(len(data) - from),
			},
			Stream: func(w io.Writer, gone <-chan struct{}) {
				for rest := data[from:]; len(rest) > 0; {
					n := len(rest)
					if n > downloadPiece {
						n = downloadPiece
					}
					if _, err := w.Write(rest[:n]); err != nil {
						return
					}
					rest = rest[n:]
					if !pause(gone, downloadPause) {
						return
					}
				}
			},
		}
	})
	svc.Handle("GET", "/v1/logging/logs/stream", func(r fakelog.Request) fakelog.Reply {
		session, refusal := sessionOf(r, token)
		if session == "" {
			return refusal
		}
		return fakelog.Reply{
			Header: map[string]string{"Content-Type": "application/octet-stream"},
			Stream: func(w io.Writer, gone <-chan struct{}) {
				random := rand.New(rand.NewSource(seedOf(session)))
				for i := 0; i < streamLines; i++ {
					if _, err := w.Write(logLine(random, time.Now())); err != nil {
						return
					}
					if !pause(gone, streamPause) {
						return
					}
				}
			},
		}
	})
}

// sessionOf returns the request's session id, or none and the refusal of a
// request without a valid token or a session id.
func sessionOf(r fakelog.Request, token string) (string, fakelog.Reply) {
	if reply, ok := authorised(r, token); !ok {
		return "", reply
	}
	session := r.Header.Get("Sessionid")
	if session == "" {
		return "", errorReply(http.StatusBadRequest, "no session id given")
	}
	return session, fakelog.Reply{}
}

// pause waits `d` and reports false when the client left meanwhile.
func pause(gone <-chan struct{}, d time.Duration) bool {
	select {
	case <-gone:
		return false
	case <-time.After(d):
		return true
	}
}

func seedOf(session string) int64 {
	h := fnv.New64a()
	h.Write([]byte(session))
	return int64(h.Sum64())
}

// sessionLogs is the same `n` bytes of log lines for the same session.
func sessionLogs(session string, n int) []byte {
	random := rand.New(rand.NewSource(seedOf(session)))
	at := time.Date(2017, 6, 14, 0, 0, 0, 0, time.UTC)
	data := make([]byte, 0, n+256)
	for len(data) < n {
		at = at.Add(time.Duration(random.Intn(2000)) * time.Millisecond)
		data = append(data, logLine(random, at)...)
	}
	return data[:n]
}

func logLine(random *rand.Rand, at time.Time) []byte {
	typ := Types[random.Intn(len(Types))]
	return []byte(fmt.Sprintf("%s %s app/web.%d request %08x served in %dms\n",
		at.UTC().Format("2006-01-02T15:04:05.000Z"), typ, random.Intn(4), random.Uint32(), 1+random.Intn(900)))
}
