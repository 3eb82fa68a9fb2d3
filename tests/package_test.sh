#!/usr/bin/env bash
# The command line and the Debian package as a sysop meets them (run by ctest):
#   package_test.sh options BINARY VERSION   --help, --version, unknown options
#   package_test.sh build BUILD_DIR PKG_DIR  cpack -G DEB, the control fields
#   package_test.sh STEP PKG_DIR             a step on the package built there:
#     contents   what dpkg-deb -c lists against what the manual page names; the
#                licence, the changelog and the recipes file in it
#     lintian    lintian finds no error or warning in the package
#     installed  the program run from the package extracted into a temporary root
#     check      its --check of the shipped example configuration
#     man        the manual page renders without a warning
#     examples   the systemd units verify and the service is hardened, the guest
#                script writes its DOOR.SYS and plays a remote call
#     remove     installed and removed with dpkg in a root of its own
set -uo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step=$1
shift

# Runs the program with a command line in an empty directory of its own, without a
# terminal; sets out, err, code. The directory must stay empty.
run_in_empty_dir() {
  local dir="$work/run" program=$1
  shift
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && setsid -w "$program" "$@" </dev/null >"$work/out" 2>"$work/err")
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  [ -z "$(ls -A "$dir")" ] || fail "dvquest $* left files behind: $(ls -A "$dir")"
}

the_deb() {
  local debs=("$1"/dvquest_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one dvquest_*.deb in $1: ${debs[*]}"
  echo "${debs[0]}"
}

extract() {
  root="$work/root"
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
  program="$root/usr/bin/dvquest"
  examples="$root/usr/share/doc/dvquest/examples"
}

case $step in
options)
  binary=$1 version=$2
  # command line | exit code | stream | a line it must hold ("" for none at all)
  cases=(
    "--help|0|out|Usage: dvquest CONFIG [FD] [--dropfile=PATH]"
    "--version|0|out|Divquest $version"
    "node1.cfg FD --help|0|out|Usage: dvquest CONFIG"
    "--bogus|2|err|dvquest: unknown option --bogus"
    "node1.cfg FD --dropfle=door.sys|2|err|Try 'dvquest --help' for the command line."
    "--|2|err|dvquest: unknown option --"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r words want stream line <<<"$c"
    read -ra argv <<<"$words"
    run_in_empty_dir "$binary" "${argv[@]}"
    [ "$code" -eq "$want" ] || fail "dvquest $words: exit $code, not $want; stderr: $err"
    if [ "$stream" = out ]; then said=$out quiet=$err; else said=$err quiet=$out; fi
    [ -z "$quiet" ] || fail "dvquest $words wrote to the wrong stream: $quiet"
    grep -qF -- "$line" <<<"$said" || fail "dvquest $words: no line '$line' in: $said"
    [ "$stream" = err ] && [ "$(wc -l <<<"$said")" -ne 2 ] && fail "dvquest $words: not one hint line: $said"
  done
  run_in_empty_dir "$binary" --version
  [ "$out" = "Divquest $version" ] || fail "--version says more than name and version: $out"
  # The help names every word of the command line and every file the door uses.
  run_in_empty_dir "$binary" --help
  for word in CONFIG FD LOCAL --dropfile= --check --attach Dvquest.BUL Dvquest.BLT \
    DvquestG.BLT LINTEL.ERR dvquest-node --league-import --league-status dvquest-league.conf /usr/share/doc/dvquest/examples Example; do
    grep -qF -- "$word" <<<"$out" || fail "--help does not mention $word"
  done
  [ "$(wc -L <<<"$out")" -le 80 ] || fail "--help has lines wider than 80 columns"
  ;;

build)
  build=$1 pkg=$2
  rm -rf "$pkg" && mkdir -p "$pkg"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$pkg" >"$pkg/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$pkg/cpack.log")"
  deb=$(the_deb "$pkg") || exit 1
  echo "built $(basename "$deb")"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = dvquest ] || fail "Package: $(field Package)"
  [[ "$(field Version)" =~ ^[0-9]+(\.[0-9]+)+$ ]] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
  [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
  [ "$(field Section)" = comm ] || fail "Section: $(field Section)"
  [ "$(field Recommends)" = console-setup-linux ] || fail "Recommends: $(field Recommends)"
  [ "$(field Description | wc -l)" -ge 3 ] || fail "no long description: $(field Description)"
  [ "$(field Description | wc -L)" -le 80 ] || fail "description lines wider than 80 columns"
  # The package's program uses the distribution's shared libraries, none copied
  # in, and Depends names their packages.
  extract
  needed=$(readelf -d "$program" | grep NEEDED)
  for lib in libc.so libstdc++.so libtelnet.so libz.so; do
    grep -qF "[$lib." <<<"$needed" || fail "the package's program does not link $lib: $needed"
  done
  for package in libc6 libstdc++6 libtelnet2 zlib1g; do
    grep -q "\b$package\b" <<<"$(field Depends)" || fail "Depends lacks $package: $(field Depends)"
  done
  dpkg-deb -f "$deb" Depends Recommends
  ;;

contents | lintian | installed | check | man | examples | remove)
  deb=$(the_deb "$1") || exit 1
  ;;&

contents)
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}') || fail "dpkg-deb -c $deb"
  echo "$listing"
  page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man6/dvquest.6.gz | gzip -dc) ||
    fail "no manual page ./usr/share/man/man6/dvquest.6.gz"
  version=$(dpkg-deb -f "$deb" Version)
  grep -q "^\.TH DVQUEST 6 .* \"Divquest $version\"" <<<"$page" ||
    fail "the manual page is not of version $version: $(grep '^\.TH' <<<"$page")"
  # Every file the manual page says the package installs is in it, and every
  # example in it is named there.
  named=$(grep -oE '/usr/(bin|share/doc/dvquest)/[^ ]*' <<<"$page" | sort -u)
  [ -n "$named" ] || fail "the manual page names no installed file"
  for path in $named ./usr/share/man/man6/dvquest.6.gz; do
    grep -qxF ".${path#.}" <<<"$listing" || fail "the manual page names $path; the package lacks it"
  done
  for path in $(grep -E '^\./usr/share/doc/dvquest/examples/.+[^/]$' <<<"$listing"); do
    grep -qxF "${path#.}" <<<"$named" || fail "$path is not in the manual page's FILES"
  done
  # Nothing outside /usr, no maintainer scripts and no conffiles: the sysop's files
  # in the door's directory are never the package's.
  outside=$(grep -vE '^\./(usr/.*)?$' <<<"$listing")
  [ -z "$outside" ] || fail "files outside /usr: $outside"
  members=$(dpkg-deb -I "$deb" | awk '/bytes, +[0-9]+ lines/ {print $5}' | sort | tr '\n' ' ')
  [ "$members" = "control md5sums " ] || fail "control members beyond control and md5sums: $members"
  extract
  doc="$root/usr/share/doc/dvquest"
  # The licence in Debian's form: the project's LICENSE, line for line.
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright" ||
    fail "the copyright file is not in Debian's machine-readable form"
  grep -qx "License: Expat" "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
  licence=$(sed -n 's/^Copyright (c) /Copyright: /p; /^Permission/,$p' "$source/LICENSE")
  shipped=$(sed -n '/^Copyright: /p; /^ Permission/,$p' "$doc/copyright" | sed 's/^ \.$//; s/^ //')
  [ "$licence" = "$shipped" ] || fail "the copyright file is not LICENSE: $(diff <(echo "$licence") <(echo "$shipped"))"
  # The changelog's latest entry is this version.
  top=$(gzip -dc "$doc/changelog.gz" | head -1)
  [[ "$top" == "dvquest ($version) "* ]] || fail "the changelog's latest entry is not of version $version: $top"
  # The recipes are the README's, and each BBS has its own with what goes wrong.
  recipes="$doc/examples/BBS-RECIPES"
  [ -s "$recipes" ] || fail "no BBS-RECIPES in the examples"
  for bbs in Synchronet "ENiGMA½" "WWIV" Mystic Talisman "Without a BBS"; do
    block=$(awk -v bbs="**$bbs" 'index($0, bbs) == 1 {on = 1} on && /^$/ {exit} on' "$recipes")
    [ -n "$block" ] || fail "BBS-RECIPES has no recipe for $bbs"
    tr "\n" " " <<<"$block" | grep -q "Goes wrong" || fail "the recipe for $bbs does not say what goes wrong"
  done
  grep -q "TRIBBS.SYS" "$recipes" || fail "BBS-RECIPES does not warn of Synchronet's TRIBBS.SYS"
  # One program and one door directory throughout.
  stray=$(grep -oE '(/[A-Za-z0-9._-]+)+' "$recipes" | grep -E '/dvquest$|^/opt/' |
    grep -vxE '/usr/bin/dvquest|/var/games/dvquest' | sort -u)
  [ -z "$stray" ] || fail "BBS-RECIPES names other places for the program or its directory: $stray"
  echo "copyright, changelog $top, BBS-RECIPES $(wc -l <"$recipes") lines"
  ;;

lintian)
  command -v lintian >/dev/null || skip "lintian is not installed"
  said=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v "running with root privileges")
  echo "${said:-lintian: nothing to say}"
  # Errors, and the warnings too: each so far was a real fault of the package.
  errors=$(grep -E '^[EW]: ' <<<"$said")
  [ -z "$errors" ] || fail "lintian finds errors or warnings: $errors"
  ;;

installed)
  extract
  run_in_empty_dir "$program" --version
  [ "$code" -eq 0 ] && [ "$out" = "Divquest $(dpkg-deb -f "$deb" Version)" ] ||
    fail "installed --version: exit $code, '$out' for package version $(dpkg-deb -f "$deb" Version)"
  echo "$out"
  run_in_empty_dir "$program" --help
  [ "$code" -eq 0 ] && [ -n "$out" ] || fail "installed --help: exit $code, $err"
  help_examples=$(grep -oE '/usr/share/doc/dvquest/examples' <<<"$out" | head -1)
  [ -n "$help_examples" ] && [ -f "$root$help_examples/dvquest.cfg" ] ||
    fail "--help's examples directory is not where the package puts the examples"
  echo "$out" | head -5
  ;;

check)
  extract
  # The shipped configuration, with a drop file of a caller on COM1 in place of
  # its first line, and the caller's line on standard input and output.
  door="$work/door" && mkdir -p "$door"
  printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "JOHN SMITH" "SPRINGFIELD, IL" \
    555-1212 555-1212 x 30 12 12-20-26 3600 60 GR >"$door/DOOR.SYS"
  (cd "$door" && "$program" --check "$examples/dvquest.cfg" --dropfile="$door/DOOR.SYS" FD \
    </dev/null >"$work/out" 2>"$work/err")
  code=$?
  if [ "$code" -eq 2 ] && grep -q "unknown option --check" "$work/err"; then
    skip "this build of dvquest has no --check"
  fi
  cat "$work/out" "$work/err"
  [ "$code" -eq 0 ] || fail "--check of the shipped example: exit $code"
  grep -qi "DOOR.SYS" "$work/out" || fail "--check does not name the drop file's format"
  ;;

man)
  extract
  page="$root/usr/share/man/man6/dvquest.6.gz"
  found=$(man -M "$root/usr/share/man" -w 6 dvquest 2>&1)
  [ "$found" = "$page" ] || fail "man 6 dvquest does not find the page: $found"
  shown=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/err") || fail "man -l $page: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "man --warnings: $(cat "$work/err")"
  grep -q "^NAME" <<<"$shown" || fail "the manual page renders no NAME section"
  [ "$(wc -L <<<"$shown")" -le 80 ] || fail "the manual page renders wider than 80 columns"
  echo "MANWIDTH=80 man --warnings -l: no warnings, $(wc -l <<<"$shown") lines"
  ;;

examples)
  extract
  # The units as a sysop would install them, the service starting the shipped script.
  units="$work/units" && mkdir -p "$units"
  cp "$examples/dvquest.socket" "$units/"
  door="$work/door" && mkdir -p "$door"
  sed -e "s|^ExecStart=/var/games/dvquest/run-node.sh$|ExecStart=$examples/run-node.sh|" \
    -e "s|=/var/games/dvquest$|=$door|" "$examples/dvquest@.service" >"$units/dvquest@.service"
  grep -q "^ExecStart=$examples/run-node.sh$" "$units/dvquest@.service" ||
    fail "the service does not start /var/games/dvquest/run-node.sh"
  for setting in "WorkingDirectory=$door" "ReadWritePaths=$door" ProtectSystem=strict; do
    grep -qx "$setting" "$units/dvquest@.service" || fail "the service lacks $setting (for /var/games/dvquest)"
  done
  said=$(systemd-analyze verify --man=no "$units/dvquest.socket" "$units/dvquest@.service" 2>&1) ||
    fail "systemd-analyze verify: $said"
  [ -z "$said" ] || fail "systemd-analyze verify: $said"
  # What systemd would make of the service's confinement, where this systemd can
  # rate a unit file by itself.
  if rating=$(systemd-analyze security --offline=yes --no-pager "$units/dvquest@.service" 2>&1); then
    score=$(grep -oE 'Overall exposure level for [^:]+: [0-9.]+' <<<"$rating" | grep -oE '[0-9.]+$')
    [ -n "$score" ] || fail "systemd-analyze security gave no rating: $rating"
    awk -v s="$score" 'BEGIN {exit !(s <= 4.0)}' ||
      fail "systemd-analyze security rates the service $score, above 4.0: $(grep '✗' <<<"$rating")"
    echo "systemd-analyze security --offline=yes: exposure $score"
  else
    echo "SKIP (rating): this systemd-analyze cannot rate a unit file offline: $(head -1 <<<"$rating")"
  fi
  grep -q "^2323 stream tcp nowait bbs /var/games/dvquest/run-node.sh run-node.sh$" "$examples/inetd.conf" ||
    fail "the inetd line does not run /var/games/dvquest/run-node.sh"
  cp "$examples/dvquest.cfg" "$door/"
  # The guest script writes the DOOR.SYS it says it writes (a program in the
  # door's place keeps what it was given) ...
  cat >"$work/keep-args" <<KEEP
#!/bin/sh
pwd >"$work/kept-dir"; printf '%s\n' "\$@" >"$work/kept-args"; cp "\${3#--dropfile=}" "$work/kept-drop"
KEEP
  chmod +x "$work/keep-args"
  DVQUEST_DIR="$door" DVQUEST_PROGRAM="$work/keep-args" "$examples/run-node.sh" </dev/null ||
    fail "run-node.sh with a stand-in for the door: exit $?"
  [ "$(cat "$work/kept-dir")" = "$door" ] || fail "run-node.sh runs the door in $(cat "$work/kept-dir")"
  [ "$(sed -n '1,2p' "$work/kept-args" | tr '\n' ' ')" = "dvquest.cfg FD " ] &&
    grep -qE "^--dropfile=$door/calls/[0-9]+/DOOR.SYS$" "$work/kept-args" ||
    fail "run-node.sh runs: $(cat "$work/kept-args")"
  [ "$(head -1 "$work/kept-drop")" = $'COM1:\r' ] && [ "$(wc -l <"$work/kept-drop")" -eq 31 ] ||
    fail "run-node.sh's DOOR.SYS is not 31 lines for COM1: $(head -3 "$work/kept-drop")"
  # ... and plays: a caller whose terminal answers the probe gets the first
  # question as a remote call; at the hang-up the call's directory goes.
  # The caller answers the probe once it comes and hangs up once the question is
  # there (or after 15 s).
  caller() {
    for _ in $(seq 150); do
      grep -qF "$1" "$work/line" 2>/dev/null && return
      sleep 0.1
    done
  }
  # Where strace works, the system calls of that call are kept, to hold them
  # against the service's filter below; not for a sanitized program, whose
  # runtime makes calls of its own and cannot run traced.
  trace=()
  if ! readelf -d "$program" | grep -q 'NEEDED.*libasan' && strace -f -qq -o /dev/null true 2>/dev/null; then
    trace=(strace -f -qq -o "$work/trace")
  fi
  ( (caller $'\e[6n' && printf '\033[1;1R' && caller "Get Instructions? [y/N] >") |
    DVQUEST_DIR="$door" DVQUEST_PROGRAM="$program" "${trace[@]}" setsid -w "$examples/run-node.sh" \
      >"$work/line" 2>"$work/err")
  code=$?
  [ "$code" -eq 0 ] || fail "run-node.sh: exit $code: $(cat "$work/err")"
  grep -qF $'\e[6n' "$work/line" || fail "run-node.sh: the door did not probe the caller (a local call?)"
  grep -qF "Get Instructions? [y/N] >" "$work/line" || fail "run-node.sh: no first question on the line"
  [ ! -e "$door/LINTEL.ERR" ] || fail "run-node.sh: $(cat "$door/LINTEL.ERR")"
  [ -z "$(ls -A "$door/calls")" ] || fail "run-node.sh left $(ls -A "$door/calls")"
  echo "units verified; run-node.sh played a remote call"
  # Every system call of that call passes the service's SystemCallFilter lines
  # (an allow list, then what is taken away and given back, in order).
  if [ ${#trace[@]} -eq 0 ] || ! systemd-analyze syscall-filter @basic-io >/dev/null 2>&1; then
    echo "SKIP (filter): no strace, a sanitized program, or no systemd-analyze syscall-filter"
    exit 0
  fi
  calls() {
    local name
    for name in "$@"; do
      if [[ $name == @* ]]; then
        calls $(systemd-analyze syscall-filter "$name" | awk 'NR > 1 && /^    [@a-z]/ {print $1}')
      else
        echo "$name"
      fi
    done
  }
  : >"$work/allowed"
  while read -r value; do
    if [[ $value == "~"* ]]; then
      calls ${value#\~} | sort -u >"$work/change"
      comm -23 "$work/allowed" "$work/change" >"$work/next"
    else
      calls $value | sort -u >"$work/change"
      sort -u "$work/allowed" "$work/change" >"$work/next"
    fi
    mv "$work/next" "$work/allowed"
  done < <(sed -n 's/^SystemCallFilter=//p' "$units/dvquest@.service")
  sed -E 's/^[0-9]+ +//' "$work/trace" | grep -oE '^[a-z0-9_]+\(' | tr -d '(' | sort -u >"$work/made"
  refused=$(comm -23 "$work/made" "$work/allowed" | tr '\n' ' ')
  [ -z "$refused" ] || fail "the service's SystemCallFilter refuses what a call makes: $refused"
  echo "the service's SystemCallFilter allows all $(wc -l <"$work/made") system calls of that call"
  ;;

remove)
  # A root of its own with the sysop's door directory in it; the package is
  # installed, removed and purged, and the sysop's files stay as they were.
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/games/dvquest"
  touch "$root/var/lib/dpkg/status"
  printf '%s\r\n' /opt/bbs/node1/DOOR.SYS "My BBS" Sam Sysop >"$root/var/games/dvquest/node1.cfg"
  printf '%s\r\n' Dvquest.BLT " 1500 ,JOHN SMITH" >"$root/var/games/dvquest/Dvquest.BUL"
  cp -a "$root/var/games/dvquest" "$work/before"
  force=(--force-depends) # a dynamic build's libraries are not in this root
  [ "$(id -u)" -eq 0 ] || force+=(--force-not-root)
  dpkg=(dpkg --root="$root" --log=/dev/null "${force[@]}")
  "${dpkg[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { [ "$(id -u)" -ne 0 ] && skip "dpkg cannot install into a root without root's rights"; } ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"
  [ -x "$root/usr/bin/dvquest" ] && [ -f "$root/usr/share/doc/dvquest/examples/dvquest.cfg" ] ||
    fail "dpkg -i put the files elsewhere"
  "${dpkg[@]}" --purge dvquest >>"$work/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$work/dpkg.log")"
  [ ! -e "$root/usr/bin/dvquest" ] && [ ! -e "$root/usr/share/doc/dvquest" ] ||
    fail "dpkg --purge left the package's files"
  diff -r "$work/before" "$root/var/games/dvquest" || fail "removing the package changed the sysop's files"
  echo "installed, purged; the door's directory kept: $(ls "$root/var/games/dvquest" | tr '\n' ' ')"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
