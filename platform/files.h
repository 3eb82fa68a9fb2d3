// Files as the door sees them.
//
// Every path handed to FileSystem is a door path: it may be a DOS path
// (C:\BBS\DOOR.SYS), upper-cased, relative to the door's directory. It is
// turned into the Linux path through ResolveDosPath before use. Failures throw
// RuntimeError with the door's error numbers (53 file not found, 76 path not
// found, 61 disk full, 70 permission denied, 64 bad file name, 57 device I/O).
#pragma once

#include <cstdint>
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

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A directory search: true when a regular file (or any entry) stands at the path.
  virtual bool Exists(const std::string& path) = 0;
  virtual std::string ReadAll(const std::string& path) = 0;
  // Up to `length` bytes from `offset`; fewer at the end of the file.
  virtual std::string ReadAt(const std::string& path, int64_t offset, size_t length) = 0;
  virtual int64_t Size(const std::string& path) = 0;
  // Replaces the file whole: written beside it, flushed, then renamed over it,
  // so a failure half-way leaves the old file as it was. The new file keeps the
  // old file's permissions.
  virtual void Replace(const std::string& path, std::string_view bytes) = 0;
  virtual void Append(const std::string& path, std::string_view bytes) = 0;
  // Overwrites bytes of an existing file in place (random-access records).
  virtual void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) = 0;
  virtual void Remove(const std::string& path) = 0;
  // An exclusive advisory lock held until the returned object goes; waits for it.
  // Lock a file that is never replaced: a lock on a file that Replace() renames
  // over would not exclude the next process.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& path) = 0;
};

// The real file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

// Convenience over Os().files(): a text file's lines (RuntimeError 53 when missing).
TextLines ReadTextFile(const std::string& path);
