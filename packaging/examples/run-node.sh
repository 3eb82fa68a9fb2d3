#!/bin/sh
# One telnet caller with no BBS in front (from inetd or dvquest@.service): the
# connection is standard input and output. Writes a guest's DOOR.SYS into a
# directory of this call's own, then plays the call in the door's directory, where
# the configuration (dvquest.cfg: the BBS's and the sysop's names) and the scores
# of every caller are kept.
#
# Copy to the door's directory (below) beside dvquest.cfg, make it executable, and
# let the user the door runs as own that directory.
set -u
door_dir=${DVQUEST_DIR:-/var/games/dvquest}
program=${DVQUEST_PROGRAM:-/usr/bin/dvquest}
minutes=30

# A failure goes to the system log, and to standard error unless that is the
# caller's connection (inetd hands the socket over as all three).
fail() {
  logger -t dvquest -- "run-node.sh: $*" 2>/dev/null
  [ "$(readlink /proc/$$/fd/2)" = "$(readlink /proc/$$/fd/1)" ] || echo "run-node.sh: $*" >&2
  exit 1
}

cd "$door_dir" || fail "cannot enter the door's directory $door_dir (DVQUEST_DIR)"
[ -f dvquest.cfg ] ||
  fail "no $door_dir/dvquest.cfg: copy /usr/share/doc/dvquest/examples/dvquest.cfg there and fill in the names"
# Named by the process number, which no other running call has; the door matches
# file names without regard to case, so a random mix of letters could pick
# another call's directory.
call_dir="$door_dir/calls/$$"
rm -rf "$call_dir"
{ mkdir -p "$door_dir/calls" && mkdir -m 700 "$call_dir"; } || fail "cannot make $call_dir"
trap 'rm -rf "$call_dir"' EXIT
trap 'exit 1' HUP INT TERM

# DOOR.SYS (31 lines): COM1: makes it a remote call, and with FD the line is this
# connection. Then speed, data bits, node, locked speed, the screen, printer, bell
# and alarm toggles, the caller's name, town and phones, password, security level,
# calls, last call, seconds and minutes left, graphics, screen length, expert mode,
# conferences, expiry, record number, protocol, uploads, downloads, and the
# download limits.
seconds=$((minutes * 60))
today=$(date +%m/%d/%y)
printf '%s\r\n' COM1: 38400 8 1 38400 Y N Y Y "GUEST CALLER" INTERNET 000-000-0000 \
  000-000-0000 "" 10 1 "$today" "$seconds" "$minutes" GR 24 N "" 1 12/31/99 1 Z 0 0 0 \
  9999 >"$call_dir/DOOR.SYS" || fail "cannot write $call_dir/DOOR.SYS"

"$program" dvquest.cfg FD --dropfile="$call_dir/DOOR.SYS"
