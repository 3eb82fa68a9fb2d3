#include "platform/files.h"

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/errors.h"
#include "tests/test_support.h"

namespace {

using FilesTest = DoorTest;

TEST_F(FilesTest, ResolvesDosPathsWithoutRegardToCase) {
  dir.Write("bbs/Node1/door.sys", "x");
  dir.Write("bbs/Node1/DOOR.SYS.bak", "x");
  struct {
    std::string dos, linux;
  } cases[] = {
      {"BBS\\NODE1\\DOOR.SYS", "bbs/Node1/door.sys"},
      {"bbs/node1/Door.Sys", "bbs/Node1/door.sys"},
      {"BBS\\NODE1\\NEW.TXT", "bbs/Node1/NEW.TXT"},    // missing last part kept as written
      {"BBS\\NODE2\\DOOR.SYS", "bbs/NODE2/DOOR.SYS"},  // missing directory kept too
      {"C:\\NOBBS\\DOOR.SYS", "/NOBBS/DOOR.SYS"},      // no drive setting: the drive is dropped
      // Trailing blanks of each part are not part of a DOS name; leading ones stay.
      {"BBS \\NODE1  \\DOOR.SYS ", "bbs/Node1/door.sys"},
      {" NEW.TXT ", " NEW.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.linux) << c.dos;

  std::string root = dir.path().string();
  EXPECT_EQ(ResolveDosPath(root + "/BBS/NODE1/DOOR.SYS"), root + "/bbs/Node1/door.sys");
  fake.env["DOOR_DRIVE_C"] = root;
  EXPECT_EQ(ResolveDosPath("C:\\BBS\\NODE1\\DOOR.SYS"), root + "/bbs/Node1/door.sys");
  EXPECT_EQ(ResolveDosPath("c:/bbs/node1/door.sys"), root + "/bbs/Node1/door.sys");
}

TEST_F(FilesTest, ExactMatchIsPreferred) {
  dir.Write("Scores.BUL", "mixed");
  dir.Write("SCORES.BUL", "upper");
  dir.Write("scores.bul", "lower");
  EXPECT_EQ(ResolveDosPath("SCORES.BUL"), "SCORES.BUL");
  EXPECT_EQ(ResolveDosPath("scores.bul"), "scores.bul");
  EXPECT_EQ(Os().files().ReadAll("Scores.BUL"), "mixed");
}

// Every operation finds a file under its name in another case, and none
// makes a second file beside it.
TEST_F(FilesTest, EveryOperationReachesTheFileInAnotherCase) {
  FileSystem& fs = Os().files();
  dir.Write("Node1/Scores.bul", "0123456789");
  dir.Write("Node1/scores.lck", "");
  const std::string dos = "NODE1\\SCORES.BUL";
  EXPECT_TRUE(fs.Exists(dos));
  EXPECT_EQ(fs.Size(dos), 10);
  EXPECT_EQ(fs.ReadAt(dos, 2, 3), "234");
  fs.WriteAt(dos, 0, "X");
  fs.Append(dos, "!");
  EXPECT_EQ(fs.ReadAll(dos), "X123456789!");
  fs.Replace(dos, "new");
  EXPECT_EQ(dir.Read("Node1/Scores.bul"), "new");
  EXPECT_NE(fs.LockExclusive("NODE1\\SCORES.LCK", {.modeOf = dos}), nullptr);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "Node1"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Scores.bul", "scores.lck"}));
  fs.Remove(dos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Node1/Scores.bul"));
  EXPECT_FALSE(fs.Exists(dos));
}

TEST(TextLines, AllThreeLineEndsAndCtrlZ) {
  struct {
    std::string bytes;
    std::vector<std::string> lines;
    LineEnd end;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, LineEnd::CrLf},
      {"a\nb\n", {"a", "b"}, LineEnd::Lf},
      {"a\rb\r", {"a", "b"}, LineEnd::Cr},
      {"a\r\n\r\nc", {"a", "", "c"}, LineEnd::CrLf},
      {"a\nb\x1a"
       "c\n",
       {"a", "b"},
       LineEnd::Lf},
      {"", {}, LineEnd::CrLf},
      {"\n", {""}, LineEnd::Lf},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}, LineEnd::Lf},
  };
  for (const auto& c : cases) {
    TextLines t = SplitTextLines(c.bytes);
    EXPECT_EQ(t.lines, c.lines);
    EXPECT_EQ(t.lineEnd, c.end);
  }
  EXPECT_EQ(JoinTextLines({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(JoinTextLines({"a", "b"}, LineEnd::Lf), "a\nb\n");
}

TEST(Errors, ErrnoBecomesTheDoorsErrorNumbers) {
  struct {
    int err;
    int16_t number;
  } cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {ENOSPC, 61}, {EDQUOT, 61},
               {EACCES, 70}, {EROFS, 70},   {EISDIR, 75}, {ENAMETOOLONG, 64},
               {EIO, 57},    {ENOMEM, 7},   {ENXIO, 68},  {EEXIST, 58}};
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.err), c.number) << c.err;
}

TEST_F(FilesTest, FailuresCarryTheDoorsNumbers) {
  FileSystem& fs = Os().files();
  EXPECT_EQ(ErrorNumberOf([&] { fs.ReadAll("NOFILE.TXT"); }), 53);
  EXPECT_EQ(ErrorNumberOf([&] { fs.ReadAll("NODIR\\FILE.TXT"); }), 76);
  std::filesystem::create_directory(dir.path() / "adir");
  EXPECT_EQ(ErrorNumberOf([&] { fs.ReadAll("ADIR"); }), 75);
  EXPECT_EQ(ErrorNumberOf([&] { fs.Replace("ADIR", "x"); }), 75);
}

TEST_F(FilesTest, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
  auto path = dir.Write("DOOR.SYS", "old");
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  Os().files().Replace("door.sys", "new");
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

// Another user of the node's directory plants links at every name the door
// could be expected to write: nothing reaches the file they point at.
TEST_F(FilesTest, PlantedLinksReachNothing) {
  auto victim = dir.Write("victim", "root's own");
  FileSystem& fs = Os().files();
  dir.Write("DOOR.SYS", "old");
  for (const std::string& name :
       {"DOOR.SYS.new" + std::to_string(::getpid()), std::string("DOOR.SYS.new"),
        std::string(".DOOR.SYS.new"), std::string("LINTEL.ERR"), std::string("Dvquest.LCK")})
    std::filesystem::create_symlink(victim, dir.path() / name);

  ASSERT_EQ(::mkfifo((dir.path() / "ERRORS.LOG").c_str(), 0600), 0);
  EXPECT_EQ(ErrorNumberOf([&] { fs.Append("ERRORS.LOG", "log line\r\n"); }), 68);  // not held

  fs.Replace("DOOR.SYS", "drop file bytes");
  EXPECT_EQ(dir.Read("DOOR.SYS"), "drop file bytes");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "DOOR.SYS"));
  EXPECT_EQ(ErrorNumberOf([&] { fs.Append("LINTEL.ERR", "log line\r\n"); }), 75);
  EXPECT_EQ(ErrorNumberOf([&] { fs.LockExclusive("Dvquest.LCK", {}); }), 75);
  EXPECT_EQ(dir.Read("victim"), "root's own");
}

// What another user sees of the directory while the door writes a file back:
// no name appears that could have been known beforehand.
TEST_F(FilesTest, NoPredictableNameDuringAWriteBack) {
  dir.Write("DOOR.SYS", "old");
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
  Os().files().Replace("DOOR.SYS", "first");
  Os().files().Replace("DOOR.SYS", "second");
  std::vector<std::string> seen;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len > 0) seen.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  std::set<std::string> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), seen.size()) << "a temporary name came back";
  for (const std::string& name : seen) {
    EXPECT_NE(name, "DOOR.SYS");  // never created under its own name, only renamed
    EXPECT_EQ(name.find(std::to_string(::getpid())), std::string::npos) << name;
  }
  EXPECT_EQ(dir.Read("DOOR.SYS"), "second");
}

// A door killed in the middle of a write-back (here by the file size limit,
// which ends it inside write() as SIGKILL would) leaves the old file and
// nothing else.
TEST_F(FilesTest, KilledHalfwayLeavesNothingBehind) {
  dir.Write("DOOR.SYS", "old");
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      Os().files().Replace("DOOR.SYS", std::string(65536, 'x'));
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"DOOR.SYS"});
  EXPECT_EQ(dir.Read("DOOR.SYS"), "old");
}

// The BBS writes DOOR.SYS as its own user; the door, run as root, gives it back
// so, and where it may not write in the directory it rewrites the file in place.
TEST_F(FilesTest, WriteBackKeepsTheBbsUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const uid_t bbsUser = 65534;  // nobody
  const gid_t bbsGroup = 65534;
  auto path = dir.Write("DOOR.SYS", "old");
  ASSERT_EQ(::chown(path.c_str(), bbsUser, bbsGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Os().files().Replace("DOOR.SYS", "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, bbsUser);
  EXPECT_EQ(st.st_gid, bbsGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new");

  // As the BBS user, in a directory of root's: the same file, new contents.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int code = 1;
    if (::setgid(bbsGroup) == 0 && ::setuid(bbsUser) == 0) {
      code = 2;
      try {
        Os().files().Replace("DOOR.SYS", "longer contents");
        Os().files().Replace("DOOR.SYS", "short");
        code = 0;
      } catch (const RuntimeError& e) {
        code = 10 + e.errorNumber % 100;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "short");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, st.st_ino);
}

// Files that are not files, and files too large to be what the door reads.
TEST_F(FilesTest, OnlyRegularFilesOfAtMostOneMebibyteAreRead) {
  ASSERT_EQ(::mkfifo((dir.path() / "NODE.FIFO").c_str(), 0600), 0);
  dir.Write("BIG.CFG", std::string((1 << 20) + 1, 'x'));
  dir.Write("FULL.CFG", std::string(1 << 20, 'x'));
  struct {
    const char* path;
    int number;
  } cases[] = {{"/dev/zero", 53}, {"NODE.FIFO", 53}, {"BIG.CFG", 7}, {"FULL.CFG", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberOf([&] { Os().files().ReadAll(c.path); }), c.number) << c.path;
    EXPECT_EQ(ErrorNumberOf([&] { Os().files().ReadAt(c.path, 0, 10); }),
              c.number == 7 ? 0 : c.number)
        << c.path;
  }
}

// The score board's lock: only those who may write the score file may open it,
// and a wait for another holder ends when told to or when its time is up.
TEST_F(FilesTest, LockFileModeAndWait) {
  FileSystem& fs = Os().files();
  ::umask(022);
  struct {
    mode_t guarded;
    mode_t lock;
  } cases[] = {{0644, 0600}, {0664, 0660}, {0444, 0600}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir.path() / "Dvquest.LCK");
    auto guarded = dir.Write("Dvquest.BUL", "x");
    ASSERT_EQ(::chmod(guarded.c_str(), c.guarded), 0);
    fs.LockExclusive("Dvquest.LCK", {.modeOf = "Dvquest.BUL"});
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "Dvquest.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.lock) << std::oct << c.guarded;
  }
  {  // no score file yet
    std::filesystem::remove(dir.path() / "NEW.LCK");
    fs.LockExclusive("NEW.LCK", {.modeOf = "NONE.BUL"});
    EXPECT_EQ(
        std::filesystem::status(dir.path() / "NEW.LCK").permissions() & std::filesystem::perms::all,
        std::filesystem::perms(0600));
  }

  int other = ::open((dir.path() / "Dvquest.LCK").c_str(), O_RDWR);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);  // another open file: another node
  int asked = 0;
  EXPECT_EQ(fs.LockExclusive("Dvquest.LCK", {.stop = [&] { return ++asked == 3; }}), nullptr);
  EXPECT_EQ(asked, 3);
  try {
    fs.LockExclusive("Dvquest.LCK", {.limitMs = 300});
    ADD_FAILURE() << "the lock was taken while held";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 70);
    EXPECT_EQ(e.logNote, "Dvquest.LCK held by another process");
  }
  ::close(other);
  EXPECT_NE(fs.LockExclusive("Dvquest.LCK", {.limitMs = 300}), nullptr);
}

TEST_F(FilesTest, RandomAccessInPlace) {
  dir.Write("USERS", "0123456789");
  FileSystem& fs = Os().files();
  fs.WriteAt("USERS", 3, "abc");
  EXPECT_EQ(fs.ReadAt("USERS", 2, 5), "2abc6");
  EXPECT_EQ(fs.ReadAt("USERS", 8, 10), "89");
  EXPECT_EQ(fs.Size("USERS"), 10);
}

}  // namespace
