#!/usr/bin/env bash
# Fails when a file of the program includes a header from a folder above its own.
# The layers, top to bottom, are the DVQUEST_FOLDERS line of CMakeLists.txt.
# Usage: scripts/check_layers.sh [ROOT]      check the tree at ROOT (default: here)
#        scripts/check_layers.sh --self-test  the check must catch a planted climb
set -euo pipefail

check() {
  local root=$1
  local -a order
  read -r -a order < <(sed -n 's/^set(DVQUEST_FOLDERS \(.*\))$/\1/p' "$root/CMakeLists.txt")
  if [ ${#order[@]} -eq 0 ]; then
    echo "check_layers: no DVQUEST_FOLDERS line in $root/CMakeLists.txt" >&2
    return 2
  fi
  local bad=0 i j file line
  for ((i = 0; i < ${#order[@]}; i++)); do
    for file in "$root/${order[i]}"/*.cpp "$root/${order[i]}"/*.h; do
      [ -e "$file" ] || continue
      case "$file" in *_test.cpp | *test_support*) continue ;; esac
      for ((j = 0; j < i; j++)); do
        while IFS= read -r line; do
          echo "${file#"$root"/}:$line  (${order[i]}/ may not include ${order[j]}/)"
          bad=1
        done < <(grep -n "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"${order[j]}/" "$file" || true)
      done
    done
  done
  return $bad
}

if [ "${1:-}" = "--self-test" ]; then
  here=$(cd "$(dirname "$0")/.." && pwd)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cp "$here/CMakeLists.txt" "$scratch/"
  cp -r "$here/platform" "$here/serial" "$scratch/"
  check "$scratch" >/dev/null || { echo "self-test: the clean copy failed" >&2; exit 1; }
  echo '#include "serial/serial_port.h"' >>"$scratch/platform/errors.cpp"
  if out=$(check "$scratch"); then
    echo "self-test: a platform file including serial/ was not caught" >&2
    exit 1
  fi
  grep -q 'platform/errors.cpp' <<<"$out" || { echo "self-test: wrong file named: $out" >&2; exit 1; }
  echo "self-test: caught $out"
  exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if check "$root"; then
  echo "layers: every include points to its own folder or one below"
else
  exit 1
fi
