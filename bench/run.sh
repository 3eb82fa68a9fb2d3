#!/usr/bin/env bash
# Builds Divquest and runs its benchmarks: the microbenchmarks of the hot
# procedures, then the built door as a door on loopback TCP sockets, each figure
# beside a plain poll() echo program measured in the same run, nothing pinned:
# one door (5 interleaved runs: the start to the first byte and to the whole
# first question, keys echoed, the "-" score board and the board drawn again
# timed to their last byte), its system calls per key and per screen under
# strace, a watched door against the same door unwatched (5 runs), 50 doors
# idle at a prompt for ten minutes (a key every 280 s), and 200 doors at once
# (3 runs). With the profile-guided build of bootstrap, a plain RelWithDebInfo
# build of the same tree (build-plain/) has its keys measured beside it.
# Prints medians with their spread and the load average beside the goals; a
# missed goal says MISSED. Takes about fifteen minutes after the build, ten of
# them the idle doors (--idle SECONDS shortens that).
#
# Usage: bench/run.sh [door_bench options]
#   e.g. bench/run.sh --runs 3 --doors 50 --idle 60   (see build/bench/door_bench --help)
# BUILD_DIR (default build) is the build directory; build/ is made by
# scripts/bootstrap.sh, as a sysop builds the door (profile-guided).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

other=()
if [ "$build" = build ]; then
  scripts/bootstrap.sh >/dev/null  # the door as it is built for a sysop, profile and all
  # The same door without the profile, for what the profile gains.
  cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVQUEST_PROFILE= >/dev/null
  ninja -C build-plain dvquest >/dev/null
  other=(--other-door build-plain/dvquest)
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" >/dev/null
fi

echo "Divquest benchmarks on $(nproc) cores ($(uname -srm))"

if [ -x "$build/bench/micro_bench" ]; then
  echo
  echo "Microbenchmarks on the fake platform (median of 5 repetitions)"
  printf "  %-28s %13s %13s\n" "procedure" "time" "CPU"
  "$build/bench/micro_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_min_time=0.2 2>/dev/null |
    awk '/_median/ {
           name = $1; sub(/^BM_/, "", name); sub(/_median$/, "", name)
           bytes = ""
           for (i = 1; i <= NF; ++i) if ($i ~ /^bytes_sent=/) { bytes = $i; sub(/bytes_sent=/, "", bytes) }
           printf "  %-28s %10s %-2s %10s %-2s", name, $2, $3, $4, $5
           if (bytes != "") printf "   %s bytes sent", bytes
           printf "\n"
         }'
else
  echo "(Google Benchmark is not installed: no microbenchmarks)"
fi

floors=(--floor "$build/bench/cxx_floor")
if [ -x "$build/bench/cxx_floor_static" ]; then
  floors+=(--floor "$build/bench/cxx_floor_static")
fi
"$build/bench/door_bench" --door "$build/dvquest" --echo "$build/bench/poll_echo" \
    "${floors[@]}" "${other[@]}" --screens 20 --watch-runs 5 "$@"
