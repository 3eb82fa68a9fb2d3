#include "platform/errors.h"

#include <cerrno>

int16_t ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return 53;  // file not found
    case ENOTDIR:
      return 76;  // path not found
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;  // disk full
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;  // permission denied
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case ELOOP:
    case EMFILE:
    case ENFILE:
      return 75;  // path/file access error
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return 64;  // bad file name
    case EEXIST:
      return 58;  // file already exists
    case ENOMEM:
      return 7;  // out of memory
    case ENXIO:
    case ENODEV:
      return 68;  // device unavailable
    case EIO:
    default:
      return 57;  // device I/O error
  }
}

void ThrowRuntimeError(int16_t errorNumber, std::string detail, int16_t location) {
  throw RuntimeError{errorNumber, location, std::move(detail)};
}

void ThrowErrno(int err, std::string detail, int16_t location) {
  ThrowRuntimeError(ErrorNumberFromErrno(err), std::move(detail), location);
}

namespace {

ErrorReporter errorReporter = nullptr;

}  // namespace

void SetErrorReporter(ErrorReporter reporter) {
  errorReporter = reporter;
}

void ReportRuntimeError(int16_t errorNumber, int16_t location) {
  if (errorReporter != nullptr) errorReporter(errorNumber, location);
  throw ProgramEnd{0};
}
