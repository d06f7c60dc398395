// Package e2e runs the real plug-in binary the way the cf host does: a fake
// host speaking Go's own net/rpc and gob, and a fake HTTPS log service.
package e2e
