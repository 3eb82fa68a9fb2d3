#include "platform/call_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/test_support.h"

namespace {

class CallLogFileTest : public DoorTest {
 protected:
  CallLogFileTest() : umask_(::umask(0)) {}
  ~CallLogFileTest() override { ::umask(umask_); }
  static mode_t ModeOf(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::vector<std::string> Lines(const std::string& name) const {
    return SplitTextLines(dir.Read(name)).lines;
  }
  mode_t umask_;
};

TEST(CallLogStamp, LocalTimeWithItsOffset) {
  const LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 2};
  EXPECT_EQ(CallLogStamp(t, 3600), "2026-03-07T09:05:02+01:00");
  EXPECT_EQ(CallLogStamp(t, 0), "2026-03-07T09:05:02+00:00");
  EXPECT_EQ(CallLogStamp(t, -(3 * 3600 + 30 * 60)), "2026-03-07T09:05:02-03:30");
  EXPECT_EQ(CallLogStamp(t, 5 * 3600 + 45 * 60), "2026-03-07T09:05:02+05:45");
}

TEST_F(CallLogFileTest, LinesEndInCrLfAndANewLogTakesTheScoreFilesMode) {
  EXPECT_EQ(AppendCallLogLine({}, "first"), "");
  EXPECT_EQ(AppendCallLogLine({}, "second"), "");
  EXPECT_EQ(dir.Read("Dvquest.LOG"), "first\r\nsecond\r\n");
  EXPECT_EQ(ModeOf("Dvquest.LOG"), 0640u);

  dir.Write("Dvquest.BUL", "scores");
  ::chmod("Dvquest.BUL", 0664);
  const CallLogFiles other{.path = "OTHER.LOG"};
  EXPECT_EQ(AppendCallLogLine(other, "x"), "");
  EXPECT_EQ(ModeOf("OTHER.LOG"), 0664u);
}

TEST_F(CallLogFileTest, ALogNamedInAnotherCaseIsTheLog) {
  dir.Write("dvquest.log", "old\r\n");
  EXPECT_EQ(AppendCallLogLine({}, "new"), "");
  EXPECT_EQ(dir.Read("dvquest.log"), "old\r\nnew\r\n");
  EXPECT_NE(::access("Dvquest.LOG", F_OK), 0);  // no second log beside it
}

// Past 1 MiB the next line goes to a new log, the full one becomes the old log
// and an older old log is gone.
TEST_F(CallLogFileTest, RolledOverOnceItHasPassedOneMebibyte) {
  dir.Write("Dvquest.OLD", "an older log\r\n");
  int fd = ::open("Dvquest.LOG", O_WRONLY | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (1 << 20) - 1), 0);
  ::close(fd);

  EXPECT_EQ(AppendCallLogLine({}, "still in the full log"), "");
  EXPECT_EQ(dir.Read("Dvquest.OLD"), "an older log\r\n");
  EXPECT_EQ(AppendCallLogLine({}, "the first of the new log"), "");
  EXPECT_EQ(dir.Read("Dvquest.LOG"), "the first of the new log\r\n");
  const std::string old = dir.Read("Dvquest.OLD");
  EXPECT_EQ(old.size(), (1u << 20) - 1 + std::string("still in the full log\r\n").size());
  EXPECT_TRUE(old.ends_with("still in the full log\r\n"));
}

// A log that cannot be written says why, at once, and leaves what stands there
// alone: never through a link, never into a FIFO or a directory.
TEST_F(CallLogFileTest, ALogThatCannotBeWrittenSaysWhy) {
  dir.Write("elsewhere.txt", "not the log\r\n");
  ASSERT_EQ(::symlink("elsewhere.txt", "LINKED.LOG"), 0);
  ASSERT_EQ(::mkfifo("FIFO.LOG", 0600), 0);
  int reader = ::open("FIFO.LOG", O_RDONLY | O_NONBLOCK);  // a reader: the open would succeed
  ASSERT_EQ(::mkdir("DIR.LOG", 0700), 0);
  struct Case {
    const char* path;
    const char* says;
  } cases[] = {
      {"LINKED.LOG", "LINKED.LOG: Too many levels of symbolic links"},
      {"FIFO.LOG", "FIFO.LOG: not a regular file"},
      {"DIR.LOG", "DIR.LOG: Is a directory"},
      {"NO/SUCH/DIR.LOG", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string failed = AppendCallLogLine({.path = c.path}, "a line");
    EXPECT_NE(failed.find(c.says), std::string::npos) << c.path << ": " << failed;
  }
  EXPECT_EQ(dir.Read("elsewhere.txt"), "not the log\r\n");
  ::close(reader);
}

// Doors writing one small log at once, each line one write: no line is torn or
// mixed with another, and each rollover is done by one door (a second door
// renaming after it would put the nearly empty new log in place of the full one).
TEST_F(CallLogFileTest, DoorsWritingAtOnceNeverTearALineAndRollOverOnce) {
  constexpr int kDoors = 8, kLines = 400;
  const CallLogFiles small{.limit = 4 * 1024};
  std::vector<pid_t> doors;
  for (int d = 0; d < kDoors; ++d) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        std::string line = "door " + std::to_string(d) + " line " + std::to_string(i) + " ";
        line += std::string(40 + (i * 7 + d) % 50, static_cast<char>('a' + d));
        if (!AppendCallLogLine(small, line).empty()) ::_exit(1);
        // Every old log is one that passed the limit.
        struct stat old {};
        if (::stat("Dvquest.OLD", &old) == 0 && old.st_size < small.limit) ::_exit(2);
      }
      ::_exit(0);
    }
    doors.push_back(pid);
  }
  for (pid_t pid : doors) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 1: a line could not be written, 2: an old log below the limit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a door's status " << status;
  }

  std::set<std::string> seen;
  for (const char* name : {"Dvquest.OLD", "Dvquest.LOG"}) {
    const std::string text = dir.Read(name);
    ASSERT_TRUE(text.ends_with("\r\n")) << name;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'),
              std::count(text.begin(), text.end(), '\n'));
    for (const std::string& line : SplitTextLines(text).lines) {
      int d = -1, i = -1, at = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "door %d line %d %n", &d, &i, &at), 2) << line;
      EXPECT_EQ(line.substr(static_cast<size_t>(at)),
                std::string(40 + (i * 7 + d) % 50, static_cast<char>('a' + d)))
          << line;
      EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
  }
  // The new log is below the limit but for the lines of doors that found it
  // full at the same moment.
  EXPECT_LT(static_cast<int64_t>(dir.Read("Dvquest.LOG").size()), small.limit + kDoors * 100);
}

}  // namespace
