#!/usr/bin/env bash
# Configures and builds one of the three builds:
#   host   native Release build (the benchmark and the curses end-to-end tests)
#   asan   native build with AddressSanitizer and UndefinedBehaviorSanitizer
#   target armhf cross build, its tests run under qemu-arm
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: build.sh host|asan|target}
jobs=$(nproc)
case "$kind" in
  host)   cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release >/dev/null ;;
  asan)   cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIB_SANITIZE=ON >/dev/null ;;
  target) cmake -S . -B build/target -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake >/dev/null ;;
  *) echo "build.sh: unknown build '$kind'" >&2; exit 2 ;;
esac
cmake --build "build/$kind" -j "$jobs"
