// A soak of the built program as a real door: a hundred callers who answer the
// ANSI probe (mostly), type random keys, go idle and hang up at a random moment,
// by closing the line or by the BBS's SIGHUP. Each door runs in its own
// directory with its own configuration file and DOOR.SYS, its line on a
// socketpair as standard input and output, started with setsid so that it has
// no controlling terminal. In the sanitizer build the door is the sanitized
// program, with LeakSanitizer on.
//
// Every door must end within its bound with exit code 0 and nothing on standard
// error (so no sanitizer report), no error in LINTEL.ERR, no temporary file
// left, and its DOOR.SYS either written back whole or left as it was.
//
// The seeds are fixed. A failing caller prints its seed; DVQUEST_SOAK_SEED=<seed>
// plays that caller alone. DVQUEST_SOAK_BINARY names another program to soak.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/door_process.h"

#ifdef DVQUEST_HAVE_VTERM

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCallers = 100;
constexpr int kShards = 4;                  // separate tests, so ctest runs them side by side
constexpr int kDoorsAtOnce = 6;             // within one shard
constexpr uint32_t kFirstSeed = 1000;       // caller i plays with seed kFirstSeed + i
constexpr milliseconds kLongestCall{8000};  // the caller hangs up by then at the latest
constexpr milliseconds kEndBound{15000};    // the door must have ended by then

std::string Binary() {
  const char* chosen = std::getenv("DVQUEST_SOAK_BINARY");
  return chosen != nullptr && *chosen != '\0' ? chosen : DVQUEST_BINARY;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The door's files as the end-to-end tests write them (DOOR.SYS: a caller on
// COM1 with ANSI colour), with `minutesLeft` in line 19 and a daily file limit
// that fits its 16-bit field in line 46. Every other line is already in the form
// the door writes back, so a written-back DOOR.SYS differs from this one in
// line 19 alone. Gives DOOR.SYS as written.
std::string WriteDoorDirectory(const std::filesystem::path& dir, int minutesLeft) {
  WriteDoorFiles(dir.string());
  std::vector<std::string> lines = SplitTextLines(ReadFile(dir / "DOOR.SYS")).lines;
  lines.at(18) = std::to_string(minutesLeft);
  lines.at(45) = "999";
  std::string doorSys = JoinTextLines(lines);
  WriteFile(dir / "DOOR.SYS", doorSys);
  return doorSys;
}

// The test's environment, with LeakSanitizer on whatever ASAN_OPTIONS said
// (the last setting of an option counts).
std::vector<std::string> DoorEnvironment() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=detect_leaks=1";
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = entry + ":detect_leaks=1";
    } else {
      env.push_back(entry);
    }
  }
  env.push_back(asan);
  return env;
}

// The door's process and the caller's end of its line.
class Door {
 public:
  Door(const std::filesystem::path& dir, const std::string& binary) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    line_ = pair[0];
    ::fcntl(line_, F_SETFL, O_NONBLOCK);
    std::string errPath = (dir / "stderr.txt").string();
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Everything the child needs is made before the fork: after it, only calls
    // that are safe in a child of a threaded process.
    std::string dirText = dir.string();
    std::vector<std::string> args{binary, "DVQUEST.CFG", "FD"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = DoorEnvironment();
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      if (::chdir(dirText.c_str()) != 0) ::_exit(126);
      ::dup2(pair[1], 0);
      ::dup2(pair[1], 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pair[1]);
    ::close(err);
  }
  ~Door() {
    HangUp();
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  bool Started() const { return pid_ > 0 && line_ >= 0; }

  // Takes what the door sends for up to `ms`.
  void Pump(milliseconds ms) {
    const auto until = SteadyClock::now() + ms;
    for (;;) {
      Drain();
      auto left = std::chrono::duration_cast<milliseconds>(until - SteadyClock::now()).count();
      if (left <= 0 || ReapedNow()) return;
      int wait = static_cast<int>(std::min<long long>(left, 20));
      if (line_ < 0 || closedByDoor_) {
        std::this_thread::sleep_for(milliseconds(wait));
        continue;
      }
      pollfd p{line_, POLLIN, 0};
      ::poll(&p, 1, wait);
    }
  }
  // Keys from the caller, all at once or one byte per write.
  void Type(const std::string& keys, bool bytewise) {
    if (line_ < 0) return;
    if (!bytewise) {
      ::send(line_, keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      return;
    }
    for (char c : keys) {
      ::send(line_, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      Pump(milliseconds(3));
    }
  }
  void HangUp() {
    if (line_ >= 0) ::close(line_);
    line_ = -1;
  }
  void Signal(int sig) {
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
  }
  // Waits for the door to end, at most until `until`.
  bool EndsBy(SteadyClock::time_point until) {
    while (!ReapedNow()) {
      if (SteadyClock::now() >= until) return false;
      Pump(milliseconds(20));
    }
    return true;
  }
  bool Ended() { return ReapedNow(); }
  int status() const { return status_; }
  const std::string& transcript() const { return transcript_; }

 private:
  void Drain() {
    char buffer[4096];
    while (line_ >= 0 && !closedByDoor_) {
      ssize_t n = ::read(line_, buffer, sizeof buffer);
      if (n == 0) closedByDoor_ = true;
      if (n <= 0) return;
      transcript_.append(buffer, static_cast<size_t>(n));
    }
  }
  bool ReapedNow() {
    if (ended_) return true;
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  pid_t pid_ = -1;
  int line_ = -1;
  int status_ = 0;
  bool ended_ = false;
  bool closedByDoor_ = false;
  std::string transcript_;
};

// One thing the caller types, mostly what the game asks for.
std::string RandomKeys(std::mt19937& rng) {
  auto pick = [&rng](const std::string& from) { return std::string(1, from[rng() % from.size()]); };
  int r = static_cast<int>(rng() % 100);
  if (r < 25) return pick("0123456789");
  if (r < 47) return pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  if (r < 57) return "\r";
  if (r < 65) return pick(".-=!-=");
  if (r < 70) return pick("yYnN") + (rng() % 2 == 0 ? "\r" : "");
  if (r < 74) return pick("\b\x7f");
  if (r < 80) return std::string(1, static_cast<char>(rng() % 256));
  if (r < 83) return std::string("\x1b[") + pick("ABCD");
  if (r < 86) {  // a line of words, long enough to wrap now and then
    std::string words;
    for (size_t n = 10 + rng() % 90; words.size() < n;) words += rng() % 6 == 0 ? ' ' : 'x';
    return words + "\r";
  }
  if (r < 89) return ".y\r";  // quits
  return "\r\n";
}

milliseconds RandomIdle(std::mt19937& rng) {
  int r = static_cast<int>(rng() % 100);
  if (r < 70) return milliseconds(rng() % 100);
  if (r < 95) return milliseconds(100 + rng() % 700);
  return milliseconds(1000 + rng() % 2000);
}

// What is wrong with the call of `seed`, or "" when nothing is.
std::string PlayCaller(uint32_t seed, const std::string& binary) {
  std::mt19937 rng(seed);
  std::string templ = (std::filesystem::temp_directory_path() / "dvquest-soak-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return "no temporary directory";
  const std::filesystem::path dir = templ;
  // Now and then a caller whose time is up before the first question.
  const int minutesLeft = rng() % 20 == 0 ? 1 : 60;
  const std::string original = WriteDoorDirectory(dir, minutesLeft);
  const bool answersProbe = rng() % 8 != 0;
  const bool bytewise = rng() % 4 == 0;
  const bool sighup = rng() % 3 == 0;
  const milliseconds callLength(500 + rng() % (kLongestCall.count() - 500));

  std::string problem;
  int status = 0;
  std::string transcript;
  {
    const auto start = SteadyClock::now();
    Door door(dir, binary);
    if (!door.Started()) return "the door could not be started";
    for (auto until = start + milliseconds(3000);
         door.transcript().find("\x1b[6n") == std::string::npos && SteadyClock::now() < until;)
      door.Pump(milliseconds(20));
    if (answersProbe) door.Type("\x1b[24;80R", bytewise);
    while (SteadyClock::now() - start < callLength && !door.Ended()) {
      door.Type(RandomKeys(rng), bytewise);
      door.Pump(RandomIdle(rng));
    }
    if (sighup) door.Signal(SIGHUP);
    door.HangUp();
    if (!door.EndsBy(start + kEndBound)) problem = "the door did not end within its bound";
    status = door.status();
    transcript = door.transcript();
  }

  const std::string errors = ReadFile(dir / "stderr.txt");
  if (problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    problem = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  if (problem.empty() && !errors.empty()) problem = "something on standard error";
  if (problem.empty() && std::filesystem::exists(dir / "LINTEL.ERR"))
    problem = "an error was logged: " + ReadFile(dir / "LINTEL.ERR");
  if (problem.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().find(".new") != std::string::npos)
        problem = "a temporary file was left: " + entry.path().filename().string();
    }
  }
  const std::string after = ReadFile(dir / "DOOR.SYS");
  if (problem.empty() && after != original) {
    std::vector<std::string> was = SplitTextLines(original).lines;
    std::vector<std::string> now = SplitTextLines(after).lines;
    bool whole = now.size() == was.size() && after.size() >= 2 &&
                 after.compare(after.size() - 2, 2, "\r\n") == 0;
    for (size_t i = 0; whole && i < was.size(); ++i) whole = i == 18 || now[i] == was[i];
    if (whole) {
      int left = std::atoi(now[18].c_str());
      whole = now[18] == std::to_string(left) && left >= 0 && left <= minutesLeft;
    }
    if (!whole) problem = "DOOR.SYS neither whole nor as it was:\n" + after;
  }

  if (problem.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return "";
  }
  return "caller " + std::to_string(seed) + " (rerun: DVQUEST_SOAK_SEED=" + std::to_string(seed) +
         "), files in " + dir.string() + ": " + problem +
         "\nstandard error: " + errors.substr(0, 4000) + "\nlast bytes the caller saw: " +
         ::testing::PrintToString(
             transcript.substr(transcript.size() > 300 ? transcript.size() - 300 : 0));
}

class SoakTest : public ::testing::TestWithParam<int> {};

TEST_P(SoakTest, CallersAgainstTheBuiltDoor) {
  const std::string binary = Binary();
  ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << binary << " is not built";
  std::vector<uint32_t> seeds;
  if (const char* one = std::getenv("DVQUEST_SOAK_SEED"); one != nullptr && *one != '\0') {
    if (GetParam() != 0) GTEST_SKIP() << "one caller, played by the first shard";
    seeds.push_back(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
  } else {
    for (int i = GetParam(); i < kCallers; i += kShards) seeds.push_back(kFirstSeed + i);
  }

  std::atomic<size_t> next{0};
  std::mutex failuresLock;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  threads.reserve(kDoorsAtOnce);
  for (int t = 0; t < kDoorsAtOnce; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < seeds.size(); i = next++) {
        std::string problem = PlayCaller(seeds[i], binary);
        if (problem.empty()) continue;
        std::lock_guard<std::mutex> hold(failuresLock);
        failures.push_back(problem);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Shards, SoakTest, ::testing::Range(0, kShards));

}  // namespace

#endif
