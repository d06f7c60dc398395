// Package fakecf is a stand-in for the cf host: a net/rpc server on the
// loopback interface that serves the host's plug-in methods with scripted
// answers and records every call, and a runner that starts a plug-in the way
// cf does.
package fakecf

import (
	"errors"
	"fmt"
	"net"
	"net/rpc"
	"strconv"
	"sync"
)

// BoolAnswer scripts a method whose reply is a bool. A non-empty Err makes
// the host answer with that error text instead.
type BoolAnswer struct {
	Value bool
	Err   string
}

// StringAnswer scripts a method whose reply is a string.
type StringAnswer struct {
	Value string
	Err   string
}

// LinesAnswer scripts GetOutputAndReset.
type LinesAnswer struct {
	Value []string
	Err   string
}

// OrgAnswer scripts GetCurrentOrg.
type OrgAnswer struct {
	Value Organization
	Err   string
}

// SpaceAnswer scripts GetCurrentSpace.
type SpaceAnswer struct {
	Value Space
	Err   string
}

// Config holds the answer of every host method.
type Config struct {
	SetPluginMetadata     BoolAnswer
	IsMinCliVersion       BoolAnswer
	HasSpace              BoolAnswer
	DisableTerminalOutput BoolAnswer
	CallCoreCommand       BoolAnswer
	GetOutputAndReset     LinesAnswer
	AccessToken           StringAnswer
	ApiEndpoint           StringAnswer
	HasAPIEndpoint        BoolAnswer
	GetCurrentOrg         OrgAnswer
	GetCurrentSpace       SpaceAnswer
}

// LoggedIn returns the answers of a host whose user is logged in with an org
// and a space targeted at `apiEndpoint`, holding `token` (with its type
// prefix, as the host stores it).
func LoggedIn(apiEndpoint, token string) Config {
	return Config{
		SetPluginMetadata:     BoolAnswer{Value: true},
		IsMinCliVersion:       BoolAnswer{Value: true},
		HasSpace:              BoolAnswer{Value: true},
		DisableTerminalOutput: BoolAnswer{Value: true},
		CallCoreCommand:       BoolAnswer{Value: true},
		GetOutputAndReset:     LinesAnswer{Value: []string{""}},
		AccessToken:           StringAnswer{Value: token},
		ApiEndpoint:           StringAnswer{Value: apiEndpoint},
		HasAPIEndpoint:        BoolAnswer{Value: apiEndpoint != ""},
		GetCurrentOrg: OrgAnswer{Value: Organization{OrganizationFields{
			Guid: "0c5a8e2f-7d41-4b39-9a6e-3f2b1c0d9e8a",
			Name: "velor-org",
		}}},
		GetCurrentSpace: SpaceAnswer{Value: Space{SpaceFields{
			Guid: "5f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0",
			Name: "dev",
		}}},
	}
}

// Call is one method call the host received: the method name without the
// service prefix, the decoded argument, and the number of the connection
// it came on (connections are numbered from 1 in the order they open).
type Call struct {
	Method string
	Arg    interface{}
	Conn   int
}

func (c Call) String() string {
	return fmt.Sprintf("%s(%#v)@%d", c.Method, c.Arg, c.Conn)
}

// Host is a running fake host.
type Host struct {
	listener net.Listener

	mu     sync.Mutex
	config Config            // Guarded by mu.
	calls  []Call            // Guarded by mu.
	conns  int               // Guarded by mu.
	open   map[net.Conn]bool // Guarded by mu.
	closed bool              // Guarded by mu.
	done   chan struct{}
}

// Start listens on 127.0.0.1 at a port the system picks and serves until
// Close.
func Start(config Config) (*Host, error) {
	l, err := net.Listen("tcp4", "127.0.0.1:0")
	if err != nil {
		return nil, err
	}
	h := &Host{listener: l, config: config, open: map[net.Conn]bool{}, done: make(chan struct{})}
	go h.serve()
	return h, nil
}

// Port is the port text cf passes to a plug-in as its first argument.
func (h *Host) Port() string {
	return strconv.Itoa(h.listener.Addr().(*net.TCPAddr).Port)
}

// SetConfig replaces the answers for calls still to come.
func (h *Host) SetConfig(config Config) {
	h.mu.Lock()
	defer h.mu.Unlock()
	h.config = config
}

// Calls returns the calls received so far, in order of arrival.
func (h *Host) Calls() []Call {
	h.mu.Lock()
	defer h.mu.Unlock()
	return append([]Call(nil), h.calls...)
}

// Connections returns how many connections were opened so far, including
// those that carried no call (the plug-in's reachability check).
func (h *Host) Connections() int {
	h.mu.Lock()
	defer h.mu.Unlock()
	return h.conns
}

// Reset forgets the calls and connections recorded so far.
func (h *Host) Reset() {
	h.mu.Lock()
	defer h.mu.Unlock()
	h.calls = nil
	h.conns = 0
}

// Close stops listening and drops the open connections.
func (h *Host) Close() {
	h.mu.Lock()
	h.closed = true
	for c := range h.open {
		c.Close()
	}
	h.mu.Unlock()
	h.listener.Close()
	<-h.done
}

func (h *Host) serve() {
	defer close(h.done)
	for {
		conn, err := h.listener.Accept()
		if err != nil {
			var ne net.Error
			if errors.As(err, &ne) && ne.Timeout() {
				continue
			}
			return
		}
		h.mu.Lock()
		if h.closed {
			h.mu.Unlock()
			conn.Close()
			return
		}
		h.conns++
		id := h.conns
		h.open[conn] = true
		h.mu.Unlock()

		server := rpc.NewServer()
		if err := server.RegisterName("CliRpcCmd", &CliRpcCmd{host: h}); err != nil {
			panic(err)
		}
		go func() {
			server.ServeCodec(newRecordingCodec(conn, h, id))
			h.mu.Lock()
			delete(h.open, conn)
			h.mu.Unlock()
		}()
	}
}

func (h *Host) record(conn int, method string, arg interface{}) {
	h.mu.Lock()
	defer h.mu.Unlock()
	h.calls = append(h.calls, Call{Method: method, Arg: arg, Conn: conn})
}

func (h *Host) answers() Config {
	h.mu.Lock()
	defer h.mu.Unlock()
	return h.config
}

func answerErr(text string) error {
	if text == "" {
		return nil
	}
	return errors.New(text)
}
