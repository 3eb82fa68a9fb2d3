// The call log as the built program writes it: many short calls of several
// nodes at once into one log, a caller whose time is up at the start, and a log
// that cannot be written while the call goes on.
#ifdef DVQUEST_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "tests/door_process.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

class CallLogEndToEnd : public ::testing::Test {
 protected:
  CallLogEndToEnd() { WriteDoorFiles(dir.path().string()); }
  // DOOR.SYS of the caller on `node` in its own directory, line `number` (from 1) changed.
  void WriteNodeDropFile(int node, const std::map<int, std::string>& changed) {
    std::vector<std::string> lines = SplitTextLines(dir.Read("DOOR.SYS")).lines;
    for (const auto& [number, text] : changed) lines.at(static_cast<size_t>(number - 1)) = text;
    std::filesystem::create_directories(dir.path() / ("NODE" + std::to_string(node)));
    dir.Write("NODE" + std::to_string(node) + "/DOOR.SYS", JoinTextLines(lines));
  }
  TempDir dir;
};

struct Call {
  int line[2] = {-1, -1};
  std::unique_ptr<DoorProcess> door;
  std::unique_ptr<CallerEnd> caller;
};

// Eight nodes, each called four times, the calls of a round started together and
// hung up together: every line of the one log whole, a start and an end for
// every call in their order, and no control character of the callers' names in it.
TEST_F(CallLogEndToEnd, ManyCallsOfEightNodesAtOnceKeepEveryLineWhole) {
  constexpr int kNodes = 8, kRounds = 4;
  for (int node = 1; node <= kNodes; ++node)
    WriteNodeDropFile(node,
                      {{4, std::to_string(node)}, {10, "EVIL\x1b[2J\x07" + std::to_string(node)}});
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Call> calls(kNodes);
    for (int node = 1; node <= kNodes; ++node) {
      Call& call = calls[static_cast<size_t>(node - 1)];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, call.line), 0);
      call.door = std::make_unique<DoorProcess>(
          DVQUEST_BINARY,
          std::vector<std::string>{"DVQUEST.CFG", "FD",
                                   "--dropfile=NODE" + std::to_string(node) + "/DOOR.SYS"},
          dir.path().string(), call.line[1]);
      ::close(call.line[1]);
      call.caller = std::make_unique<CallerEnd>(call.line[0], false);
    }
    for (Call& call : calls) ASSERT_TRUE(call.caller->WaitFor("Get Instructions? [y/N] >"));
    for (Call& call : calls) call.caller->HangUp();
    for (Call& call : calls) EXPECT_EQ(call.door->Wait(), 0);
  }

  std::map<std::string, std::vector<std::string>> byNode;
  for (const std::string& entry : CallLogEntries(dir.path().string())) {
    ASSERT_EQ(entry.rfind("node ", 0), 0u) << entry;
    EXPECT_TRUE(std::none_of(entry.begin(), entry.end(), [](char c) {
      return static_cast<unsigned char>(c) < 32;
    })) << entry;
    std::string node = entry.substr(0, entry.find(' ', 5));
    byNode[node].push_back(entry.substr(node.size() + 1));
  }
  ASSERT_EQ(byNode.size(), static_cast<size_t>(kNodes));
  for (int node = 1; node <= kNodes; ++node) {
    const std::vector<std::string>& entries = byNode["node " + std::to_string(node)];
    ASSERT_EQ(entries.size(), static_cast<size_t>(2 * kRounds)) << node;
    for (size_t i = 0; i < entries.size(); i += 2) {
      EXPECT_EQ(entries[i], "call began: \"EVIL [2J " + std::to_string(node) +
                                "\", DOOR.SYS, remote on stdin/stdout, 60 minutes left");
      EXPECT_EQ(entries[i + 1].rfind("call ended: lost carrier, ", 0), 0u) << entries[i + 1];
    }
  }
}

// A caller whose last minute has begun is let go at once, and the log says why.
TEST_F(CallLogEndToEnd, TimeUpAtTheStart) {
  WriteNodeDropFile(1, {{19, "1"}});
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD", "--dropfile=NODE1/DOOR.SYS"},
                   dir.path().string(), line[1]);
  ::close(line[1]);
  CallerEnd caller(line[0], false);
  EXPECT_TRUE(caller.WaitFor("Sorry, but your time has expired!"));
  EXPECT_EQ(door.Wait(), 0);
  std::vector<std::string> log = CallLogEntries(dir.path().string());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("node 1 call began: \"JOHN SMITH\"", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "node 1 call ended: time expired, 0 minutes used");
}

// A log the door may not write (here a link it never follows) costs the caller
// nothing: the call is played to its end and written back, the sysop is told
// once on standard error, and the link's target is left alone.
TEST_F(CallLogEndToEnd, ALogThatCannotBeWrittenLeavesTheCallGoingOn) {
  dir.Write("elsewhere.txt", "not the log\r\n");
  std::filesystem::create_symlink("elsewhere.txt", dir.path() / "Dvquest.LOG");
  struct stat was {};
  ::stat((dir.path() / "DOOR.SYS").c_str(), &was);
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), line[1]);
  ::close(line[1]);
  CallerEnd caller(line[0], false);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  struct stat now {};
  ::stat((dir.path() / "DOOR.SYS").c_str(), &now);
  EXPECT_NE(now.st_ino, was.st_ino);  // written back: a new file in the old one's place
  EXPECT_EQ(dir.Read("elsewhere.txt"), "not the log\r\n");
  const std::string told = dir.Read("stderr.txt");
  const std::string notice = "dvquest: the call log cannot be written (Dvquest.LOG: ";
  ASSERT_NE(told.find(notice), std::string::npos) << told;
  EXPECT_EQ(told.find(notice, told.find(notice) + 1), std::string::npos) << told;
}

}  // namespace

#endif
