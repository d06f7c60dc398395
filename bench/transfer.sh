#!/usr/bin/env bash
# Download and stream throughput and memory of the plug-in next to curl's,
# over loopback HTTPS from the fake log service:
#   bench/transfer.sh [-dir /dev/shm] [-size 512] [-rounds 3]
# Builds the plug-in (default preset) and the driver, then prints figures.
# Not a test: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --preset default >/dev/null
cmake --build --preset default --target logging-plugin >/dev/null
cd test/e2e
GOFLAGS=-mod=mod GOPROXY=off go build -o "$root/build/benchtransfer" ./cmd/benchtransfer
exec "$root/build/benchtransfer" "$root/build/logging-plugin" "$@"
