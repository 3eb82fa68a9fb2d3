#!/usr/bin/env bash
# Builds the drop-file fuzz targets with clang and runs each one for a while on
# its seed corpus. Usage: fuzz/run.sh [seconds per target, default 10]
# New inputs the fuzzer finds go to a scratch directory; the seeds stay as they
# are. A crash leaves its input in build-fuzz/fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDVQUEST_FUZZ=ON >/dev/null
ninja -C "$build" fuzz

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for exe in "$build"/fuzz/*_fuzz; do
  target="$(basename "$exe" _fuzz)"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  mkdir -p "$scratch/$target"
  echo "fuzzing $target for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$artifacts/${target}-" "$scratch/$target" "${seeds[@]}" \
    2>"$scratch/$target.log" || { tail -40 "$scratch/$target.log"; exit 1; }
  grep -E "^stat::number_of_executed_units" "$scratch/$target.log" || true
done
