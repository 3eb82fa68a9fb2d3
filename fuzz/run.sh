#!/usr/bin/env bash
# Builds the drop-file fuzz targets with clang and runs each one for a while on
# its seed corpus. Usage: fuzz/run.sh [seconds per target, default 10]
# New inputs the fuzzer finds go to a scratch directory; the seeds stay as they
# are. A crash leaves its input in build-fuzz/fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
build=build-fuzz
targets=(door_sys dorinfo_def callinfo_bbs sfdoors_dat chain_txt userinfo_dat gtuser_bbs tribbs_sys)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDVQUEST_FUZZ=ON >/dev/null
ninja -C "$build" fuzz

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "fuzzing $target for ${seconds}s"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$artifacts/${target}-" "$scratch/$target" "fuzz/corpus/$target" \
    2>"$scratch/$target.log" || { tail -40 "$scratch/$target.log"; exit 1; }
  grep -E "^stat::number_of_executed_units" "$scratch/$target.log" || true
done
