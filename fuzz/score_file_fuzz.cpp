// Any bytes as the score file, loaded as the "-" command loads it: either a
// run-time error (fewer than eleven lines) or a table that, written back as the
// door writes it, loads again to the very same table and bulletin name; the
// bulletins made from it have their fourteen lines and one more for every name
// long enough to push its score onto a line of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The door's directory: a temporary directory made once (in memory where there
// is /dev/shm, since every rewrite is flushed to disk), entered for one input
// only, so that libFuzzer's own relative paths still hold between inputs.
class InScratchDirectory {
 public:
  InScratchDirectory() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    static const std::string dir = [] {
      std::string templ = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
      templ += "/dvquest-score-fuzz-XXXXXX";
      if (::mkdtemp(templ.data()) == nullptr) std::abort();
      return templ;
    }();
    if (previous_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
  }
  ~InScratchDirectory() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  int previous_;
};

size_t LinesOf(const std::string& text) {
  return SplitTextLines(text).lines.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakePlatform* platform = new FakePlatform;  // lives for the whole run
  (void)platform;
  InScratchDirectory scratch;
  shortName = "Dvquest";
  programName = "Divquest";
  FileSystem& fs = Os().files();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fs.Replace(MakeScoreFileName(), bytes);

  std::string scoreFile, bulletin;
  ScoreTable table;
  try {
    LoadScores(scoreFile, bulletin, table);
  } catch (const RuntimeError& e) {
    Check(e.errorNumber == 62);
    return 0;
  }

  fs.Replace(scoreFile, ScoreFileText(bulletin, table));
  std::string againFile, againBulletin;
  ScoreTable again;
  LoadScores(againFile, againBulletin, again);
  Check(againFile == scoreFile && againBulletin == bulletin);
  for (size_t i = 0; i < table.size(); ++i)
    Check(again[i].score == table[i].score && again[i].name == table[i].name);

  size_t longNames = 0;
  for (size_t i = 0; i < table.size(); ++i)
    if ((i == 9 ? 9 : 10) + 3 + std::to_string(i + 1).size() + table[i].name.size() > 56)
      ++longNames;
  Check(LinesOf(PlainBulletinText(table, "06-15-1994", "12:00:00")) == 14 + longNames);
  Check(LinesOf(ColourBulletinText(table, "06-15-1994", "12:00:00")) == 14);
  (void)ColourBulletinName(bulletin);
  return 0;
}
