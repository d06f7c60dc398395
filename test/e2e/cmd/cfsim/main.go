// Command cfsim runs the plug-in the way cf runs it, without a cloud: it
// starts a fake cf host whose user is logged in with a space targeted, and a
// fake log service with sample data, then starts the plug-in on the user's
// terminal.
//
//	cfsim <plugin-binary> logging status -a
//	cfsim <plugin-binary> install-plugin
//	cfsim <plugin-binary> uninstall-plugin Velor-Logging
//
// The words after the binary are those a user types after `cf`. cfsim ends
// with the plug-in's exit status.
package main

import (
	"fmt"
	"os"
	"strings"
	"time"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
	"loggingplugin/e2e/sample"
)

// The simulated user's access token, as the host stores it.
const token = "bearer eyJhbGciOiJSUzI1NiJ9.eyJ1c2VyX25hbWUiOiJkZXZAZXhhbXBsZS5jb20ifQ.c2ltdWxhdGVk"

func main() {
	os.Exit(run(os.Args[1:]))
}

func run(args []string) int {
	if len(args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: cfsim <plugin-binary> <words typed after cf...>")
		fmt.Fprintln(os.Stderr, "   eg: cfsim build/logging-plugin logging status -a")
		return 2
	}
	binary, words := args[0], args[1:]

	svc, err := fakelog.Start()
	if err != nil {
		fmt.Fprintln(os.Stderr, "cfsim: starting the log service:", err)
		return 1
	}
	defer svc.Close()
	sample.Install(svc, strings.TrimPrefix(token, "bearer "), time.Now)

	host, err := fakecf.Start(fakecf.LoggedIn(svc.URL("api.localhost"), token))
	if err != nil {
		fmt.Fprintln(os.Stderr, "cfsim: starting the host:", err)
		return 1
	}
	defer host.Close()

	plugin := fakecf.Plugin{
		Binary: binary,
		Env:    environment(svc.CAFile),
		Stdin:  os.Stdin,
		// The streams themselves, as cf hands them over, so the plug-in
		// sees the terminal the user sees (progress line, escaping).
		StdoutFile: os.Stdout,
		StderrFile: os.Stderr,
	}

	switch words[0] {
	case "install-plugin":
		return install(host, plugin)
	case "uninstall-plugin":
		return uninstall(host, plugin)
	case "logging":
	default:
		fmt.Fprintf(os.Stderr, "'%s' is not a registered command. cfsim knows logging, install-plugin and uninstall-plugin.\n", words[0])
		return 1
	}
	result, err := host.Run(plugin, words...)
	if err != nil {
		fmt.Fprintln(os.Stderr, "cfsim:", err)
		return 1
	}
	return result.ExitCode
}

// environment is the user's own, with the simulator's CA trusted.
func environment(caFile string) []string {
	var env []string
	for _, kv := range os.Environ() {
		if !strings.HasPrefix(kv, "SSL_CERT_FILE=") {
			env = append(env, kv)
		}
	}
	return append(env, "SSL_CERT_FILE="+caFile)
}

func install(host *fakecf.Host, plugin fakecf.Plugin) int {
	result, err := host.Run(plugin, "SendMetadata")
	if err != nil {
		fmt.Fprintln(os.Stderr, "cfsim:", err)
		return 1
	}
	var record *fakecf.PluginMetadata
	for _, c := range host.Calls() {
		if m, ok := c.Arg.(fakecf.PluginMetadata); ok {
			record = &m
		}
	}
	if result.ExitCode != 0 || record == nil || record.Name == "" || len(record.Commands) == 0 {
		fmt.Printf("Plugin is invalid (exit status %d).\nFAILED\n", result.ExitCode)
		return 1
	}
	v := record.Version
	fmt.Printf("Plugin %s %d.%d.%d successfully installed.\n\n", record.Name, v.Major, v.Minor, v.Build)
	for _, c := range record.Commands {
		fmt.Printf("%s - %s\n\nUSAGE:\n   %s\n", c.Name, c.HelpText, strings.ReplaceAll(c.UsageDetails.Usage, "\n", "\n   "))
	}
	return 0
}

func uninstall(host *fakecf.Host, plugin fakecf.Plugin) int {
	fmt.Println("Uninstalling plugin...")
	result, err := host.Run(plugin, "CLI-MESSAGE-UNINSTALL")
	if err != nil {
		fmt.Fprintln(os.Stderr, "cfsim:", err)
		return 1
	}
	if result.ExitCode != 0 {
		fmt.Printf("The plugin's uninstall method returned an unexpected error (exit status %d).\n", result.ExitCode)
	}
	fmt.Println("OK")
	return result.ExitCode
}
