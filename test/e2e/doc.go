// Package e2e runs the real plug-in binary the way the cf host does: a fake
// host speaking Go's own net/rpc and gob (package fakecf), and a fake HTTPS
// log service whose certificate comes from a CA made up at start and reaches
// the plug-in through SSL_CERT_FILE (package fakelog). The scenarios compare
// exact standard output, standard error, exit status, host calls and
// request bytes.
//
// Run them with
//
//	GOFLAGS=-mod=mod GOPROXY=off PLUGIN_BINARY=/path/to/logging-plugin go test -count=1 ./...
//
// cmd/cfsim uses the same fakes, with the sample data of package sample, to
// let a person try the plug-in without a cloud account.
package e2e
