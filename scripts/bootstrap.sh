#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds Divquest into build/.
# Usage: scripts/bootstrap.sh [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ clang cmake ninja-build pkg-config libgtest-dev libgmock-dev libtelnet-dev
          libvterm-dev libbenchmark-dev zlib1g-dev tmux inetutils-telnet console-setup-linux
          dpkg-dev file man-db groff-base systemd)  # the last five: the package and its tests
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
ninja -C build
