#!/usr/bin/env bash
# Installs what is missing, builds the native benchmark and starts it.
# Arguments are passed to the benchmark (for example: -r 3 -d 1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh host >/dev/null
exec build/host/bin/ib_linux_arm32 "$@"
