#!/usr/bin/env bash
# Installs everything both builds and the tests need on Debian 12 (x86_64):
# the native toolchain and libraries, the armhf cross toolchain and libraries
# through multiarch, qemu-user for running target binaries, and the test tools.
# Does nothing when all of it is already present.
set -euo pipefail

native=(build-essential cmake pkg-config tmux
        libncurses-dev libcrypto++-dev libyaml-cpp-dev libsqlite3-dev libbullet-dev
        libcurl4-openssl-dev libgtest-dev libbenchmark-dev python3-pyftpdlib openssl)
target=(g++-arm-linux-gnueabihf qemu-user
        libncurses-dev:armhf libcrypto++-dev:armhf libsqlite3-dev:armhf libbullet-dev:armhf
        libcurl4-openssl-dev:armhf libyaml-cpp0.7:armhf)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  need_update=1
fi
for p in "${native[@]}" "${target[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
