// Command benchenv stands up the surroundings for the whole-process
// benchmarks in bench/: a fake cf host whose user is logged in with a space
// targeted, and a fake log service answering `logging status` with one row.
//
//	benchenv <plugin-binary> <out-dir>
//
// It runs the plug-in once to record the exact request `logging status`
// sends, then writes into <out-dir>:
//
//	env       shell assignments: HOST_PORT, CA_FILE
//	curl.cfg  a curl config that sends the same request
//	request   the same request for bench/reference/httpget: the URL, one
//	          header per line, an empty line, the body
//
// and serves until its standard input closes.
package main

import (
	"fmt"
	"io"
	"os"
	"path/filepath"
	"sort"
	"strings"

	"loggingplugin/e2e/fakecf"
	"loggingplugin/e2e/fakelog"
)

const token = "bearer eyJhbGciOiJSUzI1NiJ9.eyJ1c2VyX25hbWUiOiJiZW5jaCJ9.YmVuY2g"

const oneRow = `{"LogStatus":[{"Date":"2017-06-14","Count":1234,"Size":56789,"TypesInStr":"AccessTrail,syslog","Searchable":true}]}`

func main() {
	if err := run(os.Args[1:]); err != nil {
		fmt.Fprintln(os.Stderr, "benchenv:", err)
		os.Exit(1)
	}
}

func run(args []string) error {
	if len(args) != 2 {
		return fmt.Errorf("usage: benchenv <plugin-binary> <out-dir>")
	}
	binary, out := args[0], args[1]
	svc, err := fakelog.Start()
	if err != nil {
		return err
	}
	defer svc.Close()
	svc.Reply("GET", "/v1/logging/logs", fakelog.JSON(oneRow))
	host, err := fakecf.Start(fakecf.LoggedIn(svc.URL("api.localhost"), token))
	if err != nil {
		return err
	}
	defer host.Close()

	plugin := fakecf.Plugin{
		Binary: binary,
		Env:    fakecf.Environment(out, map[string]string{"SSL_CERT_FILE": svc.CAFile}),
	}
	result, err := host.Run(plugin, "logging", "status")
	if err != nil {
		return err
	}
	reqs := svc.Requests()
	if result.ExitCode != 0 || len(reqs) != 1 {
		return fmt.Errorf("the plug-in's own run failed (exit status %d, %d requests): %s", result.ExitCode, len(reqs), result.Stderr)
	}
	r := reqs[0]
	url := "https://" + r.Host + r.Path
	if r.RawQuery != "" {
		url += "?" + r.RawQuery
	}
	names := make([]string, 0, len(r.Header))
	for name := range r.Header {
		names = append(names, name)
	}
	sort.Strings(names)
	var headers []string
	for _, name := range names {
		// Both clients count the body themselves.
		if name == "Content-Length" {
			continue
		}
		for _, value := range r.Header[name] {
			headers = append(headers, name+": "+value)
		}
	}

	var curl strings.Builder
	fmt.Fprintf(&curl, "url = %q\nrequest = %q\ncacert = %q\nsilent\nshow-error\nfail\n", url, r.Method, svc.CAFile)
	// curl adds an Accept header of its own unless told otherwise.
	fmt.Fprintf(&curl, "header = %q\n", "Accept:")
	for _, h := range headers {
		fmt.Fprintf(&curl, "header = %q\n", h)
	}
	if len(r.Body) > 0 {
		fmt.Fprintf(&curl, "data-binary = %q\n", string(r.Body))
	}
	files := map[string]string{
		"env":      fmt.Sprintf("HOST_PORT=%s\nCA_FILE=%s\n", host.Port(), svc.CAFile),
		"curl.cfg": curl.String(),
		"request":  url + "\n" + strings.Join(headers, "\n") + "\n\n" + string(r.Body),
	}
	for name, text := range files {
		if err := os.WriteFile(filepath.Join(out, name), []byte(text), 0o644); err != nil {
			return err
		}
	}
	fmt.Println("ready")
	io.Copy(io.Discard, os.Stdin)
	return nil
}
