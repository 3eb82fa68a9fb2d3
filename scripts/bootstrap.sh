#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds Divquest into build/.
# Usage: scripts/bootstrap.sh [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ clang cmake ninja-build pkg-config libgtest-dev libgmock-dev libtelnet-dev strace
          libvterm-dev libbenchmark-dev zlib1g-dev tmux inetutils-telnet console-setup-linux binkd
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

# The door laid out by a profile of its own work (see DVQUEST_PROFILE in
# CMakeLists.txt): built to record, run by the benchmark's caller (its start, the
# ANSI probe, keys echoed at a prompt), built again. Once per build directory;
# remove build/profile to train again after changes.
if [ ! -f build/profile/trained ]; then
  cmake -B build -DDVQUEST_PROFILE=generate >/dev/null
  ninja -C build dvquest door_bench poll_echo cxx_floor
  rm -rf build/profile
  if build/bench/door_bench --door build/dvquest --echo build/bench/poll_echo \
      --floor build/bench/cxx_floor --runs 1 --starts 4 --keys 3000 --idle-doors 0 --doors 0 \
      --no-strace >build/profile-training.log 2>&1; then
    mkdir -p build/profile && touch build/profile/trained
    cmake -B build -DDVQUEST_PROFILE=use >/dev/null
    echo "bootstrap: profile-guided build: trained now on a start and keys at a prompt" >&2
  else
    # No mark: the next bootstrap trains again, and says so again.
    cmake -B build -DDVQUEST_PROFILE="" >/dev/null
    echo "bootstrap: WARNING: the profile training FAILED (see build/profile-training.log);" \
         "the door is built WITHOUT a profile" >&2
  fi
else
  echo "bootstrap: profile-guided build: trained before (rm -rf build/profile to train again)" >&2
fi
ninja -C build
