#!/usr/bin/env bash
# Installs what is missing, builds the native, sanitizer and armhf builds and
# runs every test of each (the armhf tests under qemu-arm).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
mkdir -p build
for kind in host asan target; do
  echo "== build $kind"
  if ! scripts/build.sh "$kind" > "build/$kind.log" 2>&1; then
    cat "build/$kind.log"
    echo "build $kind failed" >&2
    exit 1
  fi
  grep -E 'warning:' "build/$kind.log" || true
done
status=0
for kind in host asan target; do
  echo "== test $kind"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "build/$kind" -j "$jobs" --output-on-failure || status=1
done
exit $status
