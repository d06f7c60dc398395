package fakecf

import (
	"encoding/gob"
	"encoding/hex"
	"encoding/json"
	"net"
	"net/rpc"
	"os"
	"reflect"
	"strings"
	"testing"
	"time"
)

// The captured exchanges between Go's plug-in library and a stand-in host
// with the host's exact declarations, kept beside the C++ codec's tests.
const vectorsFile = "../../../src/platform/cfplugin/testdata/host-vectors.json"

type vectorCall struct {
	ServiceMethod string          `json:"service_method"`
	Arg           json.RawMessage `json:"arg"`
	Reply         json.RawMessage `json:"reply"`
	Error         *string         `json:"error"`
}

type vector struct {
	Name         string `json:"name"`
	ClientToHost string `json:"client_to_server_hex"`
	GoValues     struct {
		Calls []vectorCall `json:"calls"`
	} `json:"go_values"`
}

// Embedded records appear in the vectors as the nested field they are on
// the wire.
type wireOrganization struct{ OrganizationFields OrganizationFields }
type wireSpace struct{ SpaceFields SpaceFields }

// script sets the answer of `c`'s method from the vector and returns a
// fresh reply value and the argument the host must have received, both
// decoded from the vector.
func script(t *testing.T, config *Config, c vectorCall) (reply, arg interface{}) {
	t.Helper()
	text := ""
	if c.Error != nil {
		text = *c.Error
	}
	decode := func(raw json.RawMessage, v interface{}) {
		if len(raw) == 0 || string(raw) == "null" {
			return
		}
		if err := json.Unmarshal(raw, v); err != nil {
			t.Fatalf("%s: %v", c.ServiceMethod, err)
		}
	}
	var b bool
	var s string
	var lines []string
	method := strings.TrimPrefix(c.ServiceMethod, "CliRpcCmd.")
	switch method {
	case "SetPluginMetadata", "IsMinCliVersion", "HasSpace", "DisableTerminalOutput", "CallCoreCommand", "HasAPIEndpoint":
		decode(c.Reply, &b)
		reflect.ValueOf(config).Elem().FieldByName(method).Set(reflect.ValueOf(BoolAnswer{Value: b, Err: text}))
		reply = new(bool)
	case "AccessToken", "ApiEndpoint":
		decode(c.Reply, &s)
		reflect.ValueOf(config).Elem().FieldByName(method).Set(reflect.ValueOf(StringAnswer{Value: s, Err: text}))
		reply = new(string)
	case "GetOutputAndReset":
		decode(c.Reply, &lines)
		config.GetOutputAndReset = LinesAnswer{Value: lines, Err: text}
		reply = new([]string)
	case "GetCurrentOrg":
		var o wireOrganization
		decode(c.Reply, &o)
		config.GetCurrentOrg = OrgAnswer{Value: Organization{o.OrganizationFields}, Err: text}
		reply = new(Organization)
	case "GetCurrentSpace":
		var sp wireSpace
		decode(c.Reply, &sp)
		config.GetCurrentSpace = SpaceAnswer{Value: Space{sp.SpaceFields}, Err: text}
		reply = new(Space)
	default:
		return new(string), nil
	}

	switch method {
	case "SetPluginMetadata":
		var m PluginMetadata
		decode(c.Arg, &m)
		arg = m
	case "DisableTerminalOutput", "GetOutputAndReset":
		decode(c.Arg, &b)
		arg = b
	case "CallCoreCommand":
		var words []string
		decode(c.Arg, &words)
		arg = words
	default:
		decode(c.Arg, &s)
		arg = s
	}
	return reply, arg
}

// Every captured client stream, replayed to the fake host, must reach the
// methods with the captured arguments and bring back the captured answers:
// proof that the fake declares the records as the host does.
func TestHostServesTheCapturedClientStreams(t *testing.T) {
	data, err := os.ReadFile(vectorsFile)
	if err != nil {
		t.Fatalf("reading the vectors: %v", err)
	}
	var vectors []vector
	if err := json.Unmarshal(data, &vectors); err != nil {
		t.Fatal(err)
	}
	replayed := 0
	for _, v := range vectors {
		if v.ClientToHost == "" {
			continue
		}
		replayed++
		t.Run(v.Name, func(t *testing.T) {
			config := LoggedIn("", "")
			var replies []interface{}
			var wantCalls []Call
			for _, c := range v.GoValues.Calls {
				reply, arg := script(t, &config, c)
				replies = append(replies, reply)
				method := strings.TrimPrefix(c.ServiceMethod, "CliRpcCmd.")
				// A call the host refuses before the method runs is not a
				// call of the method.
				refused := c.Error != nil && (strings.HasPrefix(*c.Error, "rpc: ") || strings.HasPrefix(*c.Error, "gob: "))
				if !refused {
					wantCalls = append(wantCalls, Call{Method: method, Arg: arg, Conn: 1})
				}
			}
			h, err := Start(config)
			if err != nil {
				t.Fatal(err)
			}
			defer h.Close()

			stream, err := hex.DecodeString(v.ClientToHost)
			if err != nil {
				t.Fatal(err)
			}
			conn, err := net.Dial("tcp", "127.0.0.1:"+h.Port())
			if err != nil {
				t.Fatal(err)
			}
			defer conn.Close()
			conn.SetDeadline(time.Now().Add(10 * time.Second))
			if _, err := conn.Write(stream); err != nil {
				t.Fatal(err)
			}
			dec := gob.NewDecoder(conn)
			// The host answers pipelined calls in any order; match by Seq.
			for range v.GoValues.Calls {
				var header rpc.Response
				if err := dec.Decode(&header); err != nil {
					t.Fatalf("answer header: %v", err)
				}
				i := int(header.Seq)
				if i >= len(v.GoValues.Calls) {
					t.Fatalf("answer for unknown call %d", i)
				}
				c := v.GoValues.Calls[i]
				if c.Error != nil {
					if header.Error != *c.Error {
						t.Errorf("answer %d: error %q, want %q", i, header.Error, *c.Error)
					}
					var empty struct{}
					if err := dec.Decode(&empty); err != nil {
						t.Fatalf("answer %d body: %v", i, err)
					}
					continue
				}
				if header.Error != "" {
					t.Fatalf("answer %d: error %q", i, header.Error)
				}
				if err := dec.Decode(replies[i]); err != nil {
					t.Fatalf("answer %d body: %v", i, err)
				}
				got, _ := json.Marshal(replies[i])
				var gotValue, wantValue interface{}
				json.Unmarshal(got, &gotValue)
				json.Unmarshal(c.Reply, &wantValue)
				if o, ok := replies[i].(*Organization); ok {
					gotValue = roundTrip(wireOrganization{o.OrganizationFields})
				}
				if s, ok := replies[i].(*Space); ok {
					gotValue = roundTrip(wireSpace{s.SpaceFields})
				}
				if !reflect.DeepEqual(gotValue, wantValue) {
					t.Errorf("answer %d: %s, want %s", i, got, c.Reply)
				}
			}
			if got := h.Calls(); !reflect.DeepEqual(got, wantCalls) {
				t.Errorf("calls\n got: %v\nwant: %v", got, wantCalls)
			}
		})
	}
	if replayed < 15 {
		t.Errorf("only %d vectors replayed", replayed)
	}
}

func roundTrip(v interface{}) interface{} {
	data, _ := json.Marshal(v)
	var out interface{}
	json.Unmarshal(data, &out)
	return out
}
