package fakecf

import (
	"net"
	"net/rpc"
	"reflect"
	"strings"
	"testing"
	"time"
)

func dial(t *testing.T, h *Host) *rpc.Client {
	t.Helper()
	client, err := rpc.Dial("tcp", "127.0.0.1:"+h.Port())
	if err != nil {
		t.Fatal(err)
	}
	return client
}

func TestHostAnswersAsScriptedAndRecordsCalls(t *testing.T) {
	config := LoggedIn("https://api.localhost:1", "bearer tok")
	config.CallCoreCommand = BoolAnswer{Err: "Organization 'nosuch' not found."}
	h, err := Start(config)
	if err != nil {
		t.Fatal(err)
	}
	defer h.Close()

	// A reachability check: open and close, nothing sent.
	ping, err := net.Dial("tcp", "127.0.0.1:"+h.Port())
	if err != nil {
		t.Fatal(err)
	}
	ping.Close()

	c := dial(t, h)
	var token string
	if err := c.Call("CliRpcCmd.AccessToken", "", &token); err != nil || token != "bearer tok" {
		t.Errorf("AccessToken = %q, %v", token, err)
	}
	c.Close()

	// The core-command trio on one connection; the failed call leaves the
	// reply variable as the first call set it.
	c = dial(t, h)
	var ok bool
	if err := c.Call("CliRpcCmd.DisableTerminalOutput", false, &ok); err != nil || !ok {
		t.Errorf("DisableTerminalOutput = %v, %v", ok, err)
	}
	err = c.Call("CliRpcCmd.CallCoreCommand", []string{"target", "-o", "nosuch"}, &ok)
	if err == nil || err.Error() != "Organization 'nosuch' not found." {
		t.Errorf("CallCoreCommand error = %v", err)
	}
	var lines []string
	if err := c.Call("CliRpcCmd.GetOutputAndReset", ok, &lines); err != nil || !reflect.DeepEqual(lines, []string{""}) {
		t.Errorf("GetOutputAndReset = %q, %v", lines, err)
	}
	var space Space
	if err := c.Call("CliRpcCmd.GetCurrentSpace", "", &space); err != nil || space.Guid != config.GetCurrentSpace.Value.Guid {
		t.Errorf("GetCurrentSpace = %+v, %v", space, err)
	}
	c.Close()

	want := []Call{
		{"AccessToken", "", 2},
		{"DisableTerminalOutput", false, 3},
		{"CallCoreCommand", []string{"target", "-o", "nosuch"}, 3},
		{"GetOutputAndReset", true, 3},
		{"GetCurrentSpace", "", 3},
	}
	if got := h.Calls(); !reflect.DeepEqual(got, want) {
		t.Errorf("calls\n got: %v\nwant: %v", got, want)
	}
	if n := h.Connections(); n != 3 {
		t.Errorf("%d connections, want 3", n)
	}
}

func TestHostTakesTheMetadataRecordByFieldName(t *testing.T) {
	h, err := Start(LoggedIn("", ""))
	if err != nil {
		t.Fatal(err)
	}
	defer h.Close()
	// A plug-in built before LibraryVersion existed sends a record without it.
	type legacyMetadata struct {
		Name          string
		Version       VersionType
		MinCliVersion VersionType
		Commands      []Command
	}
	c := dial(t, h)
	defer c.Close()
	var ok bool
	sent := legacyMetadata{Name: "Velor-Logging", Version: VersionType{1, 0, 1}, Commands: []Command{{Name: "logging"}}}
	if err := c.Call("CliRpcCmd.SetPluginMetadata", sent, &ok); err != nil || !ok {
		t.Fatalf("SetPluginMetadata = %v, %v", ok, err)
	}
	got := h.Calls()[0].Arg.(PluginMetadata)
	if got.Name != "Velor-Logging" || got.Version != (VersionType{1, 0, 1}) || len(got.Commands) != 1 {
		t.Errorf("record %+v", got)
	}
}

func TestExecReportsStreamsAndExitStatus(t *testing.T) {
	p := Plugin{Binary: "/bin/sh", Env: Environment(t.TempDir(), map[string]string{"WORD": "ok"}), Stdin: strings.NewReader("typed\n")}
	got, err := p.Exec("-c", `read line; echo "$line $WORD $HOME" ; echo err >&2; echo "${LANG-unset}"; exit 7`)
	if err != nil {
		t.Fatal(err)
	}
	home := strings.TrimPrefix(p.Env[1], "HOME=")
	want := Result{Stdout: "typed ok " + home + "\nunset\n", Stderr: "err\n", ExitCode: 7}
	if got != want {
		t.Errorf("got %+v, want %+v", got, want)
	}
}

func TestExecKillsAHungPlugin(t *testing.T) {
	p := Plugin{Binary: "/bin/sh", Timeout: 100 * time.Millisecond}
	start := time.Now()
	_, err := p.Exec("-c", "sleep 30 & wait")
	if err == nil || !strings.Contains(err.Error(), "killed") {
		t.Errorf("error %v, want a kill report", err)
	}
	if time.Since(start) > 10*time.Second {
		t.Errorf("Exec waited for the hung child")
	}
}
