// Failures a sysop without a screen of his own can still read. A door under a
// BBS, inetd or systemd has no local terminal: what its local screen shows
// reaches nobody. Each such line also goes to the system log (ident "dvquest")
// and to standard error, unless standard error may be the caller's connection.
#pragma once

#include <string>

// The line as one plain line: controls (0..31, 127) become '?', so a path or a
// name taken from a drop file cannot steer a terminal or split a log entry.
std::string PlainNoticeLine(const std::string& line);

// True when writing to `fd` might reach the caller: a terminal, an internet
// socket, the caller's line noted below (whatever its number, 2 included) or
// the same open file, or the same open file as standard input or output, or as
// any other descriptor that is a socket or a terminal (a line the door
// inherited by number). A pipe, a plain file or the log socket systemd gives
// on standard error is the sysop's.
bool MayReachCaller(int fd);
// Notes the descriptor a BBS handed over as the caller's line.
void NoteCallerLine(int fd);

// True when `fd` is a socket; SocketOrTerminal also for a terminal (a door's
// standard output is one of them when a BBS runs it).
bool IsSocket(int fd);
bool SocketOrTerminal(int fd);

// Sends the line to the system log (LOG_ERR) and, when it cannot reach the
// caller, to standard error ("dvquest: " and the line). Never throws.
void TellHeadlessSysop(const std::string& line);

// One plain line to the system log at `priority` (LOG_INFO ... of <syslog.h>).
void SystemLogLine(int priority, const std::string& line);
