// Files as the door sees them.
//
// Every path handed to FileSystem is a door path: it may be a DOS path
// (C:\BBS\DOOR.SYS), upper-cased, relative to the door's directory. It is
// turned into the Linux path through ResolveDosPath before use. Failures throw
// RuntimeError with the door's error numbers (53 file not found, 76 path not
// found, 61 disk full, 70 permission denied, 64 bad file name, 57 device I/O).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A DOS path to a Linux path: backslashes become slashes; a drive letter maps to
// the directory in DOOR_DRIVE_C (for C:, likewise DOOR_DRIVE_D ...) or is dropped;
// each component is matched against the directory's entries, exactly first, then
// without regard to case. Trailing blanks of each component are dropped, as DOS
// names have none; leading blanks stay. Components that do not exist are kept as
// written, so the result also names a file that is about to be created.
std::string ResolveDosPath(const std::string& dosPath);
// The same with the last component kept as written: the first name to try, since
// it is the file whenever that name exists, at no cost for a name without
// directories. Where nothing has it, ResolveDosPath finds the file's own case.
std::string DoorPathAsWritten(const std::string& dosPath);

enum class LineEnd { CrLf, Lf, Cr };

struct TextLines {
  std::vector<std::string> lines;
  LineEnd lineEnd = LineEnd::CrLf;  // the style of the first line end found
};

// Splits text file bytes into lines: CR LF, LF and CR all end a line, a Ctrl-Z
// (26) ends the text as on DOS, and a last line without a line end still counts.
TextLines SplitTextLines(std::string_view bytes);
// Each line followed by the line end.
std::string JoinTextLines(const std::vector<std::string>& lines, LineEnd lineEnd = LineEnd::CrLf);

class FileLock {
 public:
  virtual ~FileLock() = default;
};

struct LockOptions {
  // The file the lock guards: a new lock file may be opened only by those who
  // may write it (by its owner alone when it is missing).
  std::string modeOf{};
  // How long a lock that another process holds is waited for.
  int64_t limitMs = 10000;
  // Asked between tries; true ends the wait (a hang-up, a signal).
  std::function<bool()> stop{};
  // Waits between tries, up to the milliseconds given, and should end early at
  // whatever stop() looks for; without it the wait sleeps (a signal ends it).
  std::function<void(int64_t)> pause{};
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A directory search: true when a regular file (or any entry) stands at the path.
  virtual bool Exists(const std::string& path) = 0;
  // A regular file's bytes: a device or FIFO is 53, as if missing; a directory
  // 75; more than 1 MiB is 7 (out of memory).
  virtual std::string ReadAll(const std::string& path) = 0;
  // Up to `length` bytes from `offset`; fewer at the end of the file.
  virtual std::string ReadAt(const std::string& path, int64_t offset, size_t length) = 0;
  virtual int64_t Size(const std::string& path) = 0;
  // Replaces the file whole: written as a new file that no other user can aim
  // (no name until it is complete, or an unguessable one), flushed, then renamed
  // over the old, so a failure half-way leaves the old file as it was. The new
  // file keeps the old one's mode and, where the door may give them, its owner
  // and group. Where the directory refuses the rename, the file is rewritten in
  // place (a device or FIFO there is refused, 75).
  virtual void Replace(const std::string& path, std::string_view bytes) = 0;
  // Never through a symbolic link at the path, never to a device or FIFO (75;
  // a FIFO nobody reads 68).
  virtual void Append(const std::string& path, std::string_view bytes) = 0;
  // Overwrites bytes of an existing file in place (random-access records).
  virtual void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) = 0;
  virtual void Remove(const std::string& path) = 0;
  // An exclusive advisory lock held until the returned object goes. Another
  // holder is waited for, in real time, up to options.limitMs: then
  // RuntimeError 70 naming the lock; nullptr when options.stop ended the wait.
  // Never through a symbolic link at the path (75). Lock a file that is never
  // replaced: a lock on a file that Replace() renames over would not exclude
  // the next process.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& path,
                                                  const LockOptions& options) = 0;
};

// The real file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

// Why a file could not be read as the door reads its text files: "" when it can;
// else, in words to follow the path, "is not there", "is a directory, not a
// file", "is a FIFO, not a regular file" (a device likewise), "may not be read by
// this user (permission)" or "is larger than 1 MiB (N bytes)" (checked only when
// `sizeCounts`: binary records are read by their length).
std::string ReadProblem(const std::string& path, bool sizeCounts);

// True when this process may make files in the directory (a host path, not a DOS one).
bool DirectoryWritable(const std::string& path);

// Convenience over Os().files(): a text file's lines (RuntimeError 53 when missing).
TextLines ReadTextFile(const std::string& path);
// Convenience over Os().files(): a file's bytes into `bytes`, false (and no
// error) when no regular file has the name, a directory there included; any
// other failure throws as ReadAll does.
bool ReadIfThere(const std::string& path, std::string& bytes);

// Host paths (not DOS ones), for the files the league exchanges with the mailer.
// The names of the regular files and links in a directory (no "." entries),
// sorted; RuntimeError when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);
// True when an entry of any kind has the name (a link is not followed).
bool EntryExists(const std::string& path);
// Creates the file with these bytes only when no entry has the name (a link
// included): false when one has; RuntimeError for any other failure.
bool CreateExclusive(const std::string& path, std::string_view bytes);
// A regular file's bytes, never through a symbolic link at the path (75) nor
// from a device or FIFO (75); more than `limit` bytes is 7.
std::string ReadNoFollow(const std::string& path, int64_t limit);
// Replaces every file whole, as FileSystem::Replace does, with one flush for
// them all: each new version is written beside its file under an unguessable
// name, then the file systems are flushed once, then each is renamed over its
// file. A failure before the renames leaves every file as it was. New files
// get mode 0644 less the umask; names are never followed as links.
void ReplaceAll(const std::vector<std::pair<std::string, std::string>>& files);
// Renames a file within its file system; RuntimeError when it cannot.
void RenameFile(const std::string& from, const std::string& to);
// Makes the directory when it is missing (mode 0775 less the umask).
void MakeDirectory(const std::string& path);
// The absolute path of an existing directory or file, links resolved; "" when
// it does not resolve.
std::string AbsolutePath(const std::string& path);
