#include "platform/files.h"

#include <cerrno>
#include <filesystem>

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
  auto number = [](auto&& f) -> int {
    try {
      f();
    } catch (const RuntimeError& e) {
      return e.errorNumber;
    }
    return 0;
  };
  FileSystem& fs = Os().files();
  EXPECT_EQ(number([&] { fs.ReadAll("NOFILE.TXT"); }), 53);
  EXPECT_EQ(number([&] { fs.ReadAll("NODIR\\FILE.TXT"); }), 76);
  std::filesystem::create_directory(dir.path() / "adir");
  EXPECT_EQ(number([&] { fs.ReadAll("ADIR"); }), 75);
  EXPECT_EQ(number([&] { fs.Replace("ADIR", "x"); }), 75);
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

TEST_F(FilesTest, RandomAccessInPlace) {
  dir.Write("USERS", "0123456789");
  FileSystem& fs = Os().files();
  fs.WriteAt("USERS", 3, "abc");
  EXPECT_EQ(fs.ReadAt("USERS", 2, 5), "2abc6");
  EXPECT_EQ(fs.ReadAt("USERS", 8, 10), "89");
  EXPECT_EQ(fs.Size("USERS"), 10);
}

}  // namespace
