#!/bin/sh
# One telnet caller with no BBS in front (from inetd or dvquest@.service): the
# connection is standard input and output. Writes a drop file for a guest into a
# directory of this call's own, then plays the call in the door's directory, where
# the scores of every caller are kept.
#
# Copy to the door's directory (below), make it executable, and let the user the
# door runs as own that directory.
set -u
door_dir=${DVQUEST_DIR:-/opt/dvquest}
program=${DVQUEST_PROGRAM:-/usr/bin/dvquest}
bbs_name="My BBS"
sysop_first=Sam
sysop_last=Sysop
minutes=30

cd "$door_dir" || exit 1
# Named by the process number, which no other running call has; the door matches
# file names without regard to case, so a random mix of letters could pick
# another call's directory.
call_dir="$door_dir/calls/$$"
rm -rf "$call_dir"
mkdir -p "$door_dir/calls" && mkdir -m 700 "$call_dir" || exit 1
trap 'rm -rf "$call_dir"' EXIT
trap 'exit 1' HUP INT TERM

# DORINFO1.DEF: BBS, sysop's first and last name, COM1 (a remote call; with FD
# the line is this connection), speed, 0, the caller's first and last name, town,
# graphics, security level, minutes left.
printf '%s\r\n' "$bbs_name" "$sysop_first" "$sysop_last" COM1 "38400 BAUD,N,8,1" 0 \
  Guest Caller Internet 1 10 "$minutes" >"$call_dir/DORINFO1.DEF"
printf '%s\r\n' "$call_dir/DORINFO1.DEF" "$bbs_name" "$sysop_first" "$sysop_last" \
  >"$call_dir/node.cfg"

"$program" "$call_dir/node.cfg" FD
