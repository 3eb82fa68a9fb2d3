// Whole-process figures of the built door: each door is started the way a BBS
// starts it (a configuration file, a DOOR.SYS for COM1:, "FD" on the command
// line, an accepted loopback TCP socket as its standard input and output, its
// own session without a controlling terminal) and played from here as a telnet
// caller: answer the ANSI probe, skip the instructions, "." at the main prompt,
// and at the line question "Quit anyway? [Y/n] > " the measured keys ("x",
// then a backspace that takes it away again). Enter there ends the call and the
// door writes DOOR.SYS back.
//
// Every figure stands beside its baseline measured in the same run: a plain
// poll() echo program for keys, wake-ups and memory, an empty C++ program with
// the door's libraries for the start, the door's own first byte for its first
// question, the same door unwatched for a watched one. Nothing is pinned to a
// CPU. The single runs interleave the door's keys with the echo program's (and
// another build's, --other-door), key by key, and time whole screens from the
// key to their last byte for a caller whose socket acknowledges as most do;
// the idle and memory figures come from 50 doors at a prompt beside 50 echo
// programs; the scale runs start 200 doors and 200 echo programs and give keys
// to each set in turn. The table gives medians with their spread and the load
// average, and says MISSED for a goal that was missed.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- settings

struct Settings {
  std::string door, echo;
  std::string otherDoor;            // another build of the door, its keys measured beside it
  std::vector<std::string> floors;  // empty C++ programs with the door's libraries
  fs::path work;
  bool keepWork = false;
  int runs = 5;
  int keys = 1000;
  int starts = 20;  // starts per run timed to the first byte, for the door and each floor
  int idleSeconds = 600;
  int idleKeySeconds = 280;  // a key from each idle caller this often, within the keyboard time-out
  int idleDoors = 50;        // doors idle at once for the wake-ups and the memory
  int doors = 200;
  int scaleRounds = 10;
  int scaleRuns = 3;
  int screens = 0;    // rounds of whole screens per run ("-", Enter, "/" at the main prompt)
  int watchRuns = 0;  // keys with a sysop attached against the same keys unwatched
  bool pin = false;
  bool trace = true;  // count the system calls per key with strace, when there is one
  int gapUs = 300;    // between one key's answer and the next key
};

[[noreturn]] void Usage(int code = 2) {
  std::fprintf(
      code == 0 ? stdout : stderr,
      "usage: door_bench --door PATH --echo PATH --floor PATH [--floor PATH] [options]\n"
      "  --door PATH        the door program (build/dvquest)\n"
      "  --echo PATH        the poll() echo program (build/bench/poll_echo)\n"
      "  --floor PATH       an empty C++ program with the door's libraries; repeatable\n"
      "  --other-door PATH  another build of the door, its keys measured beside the door's\n"
      "  --runs N           single-door runs (5; 0 leaves them out)\n"
      "  --starts N         starts per run timed to the first byte, as many to the first question "
      "(20)\n"
      "  --keys N           keys per run for the echo (1000)\n"
      "  --idle SECONDS     the idle window at a prompt (600)\n"
      "  --idle-key SECONDS a key from each idle caller this often (280; 0: none)\n"
      "  --idle-doors N     doors idle at once, beside as many echo programs (50; 0: none)\n"
      "  --gap-us N         pause after each answer before the next key (300)\n"
      "  --screens N        rounds of screens per run, each timed whole (0: none; run.sh: 20)\n"
      "  --pin              the single runs' echo test on two fixed CPUs (not the default)\n"
      "  --no-strace        leave out the count of system calls per key\n"
      "  --doors N          doors in the scale run (200; 0 leaves it out)\n"
      "  --scale-rounds N   keys to every door in the scale run (10)\n"
      "  --scale-runs N     scale runs (3)\n"
      "  --watch-runs N     runs of keys watched by a sysop against unwatched (0; run.sh: 5)\n"
      "  --work DIR         where the doors' directories go (a new temporary one)\n"
      "  --keep             keep them afterwards\n");
  std::exit(code);
}

Settings ParseArguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    auto number = [&]() {
      std::string v = value();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 0 || n > 100000) Usage();
      return static_cast<int>(n);
    };
    if (a == "--door")
      s.door = value();
    else if (a == "--echo")
      s.echo = value();
    else if (a == "--other-door")
      s.otherDoor = value();
    else if (a == "--floor")
      s.floors.push_back(value());
    else if (a == "--runs")
      s.runs = number();
    else if (a == "--keys")
      s.keys = number();
    else if (a == "--starts")
      s.starts = number();
    else if (a == "--idle")
      s.idleSeconds = number();
    else if (a == "--idle-key")
      s.idleKeySeconds = number();
    else if (a == "--doors")
      s.doors = number();
    else if (a == "--scale-rounds")
      s.scaleRounds = number();
    else if (a == "--scale-runs")
      s.scaleRuns = number();
    else if (a == "--screens")
      s.screens = number();
    else if (a == "--watch-runs")
      s.watchRuns = number();
    else if (a == "--work")
      s.work = value();
    else if (a == "--pin")
      s.pin = true;
    else if (a == "--no-pin")
      s.pin = false;
    else if (a == "--no-strace")
      s.trace = false;
    else if (a == "--idle-doors")
      s.idleDoors = number();
    else if (a == "--gap-us")
      s.gapUs = number();
    else if (a == "--keep")
      s.keepWork = true;
    else if (a == "--help")
      Usage(0);
    else
      Usage();
  }
  if (s.door.empty() || s.echo.empty() || s.floors.empty() || s.keys < 1 || s.idleSeconds < 1 ||
      s.starts < 1)
    Usage();
  // The children start in their own directories, so the programs need full paths.
  s.door = fs::absolute(s.door).string();
  s.echo = fs::absolute(s.echo).string();
  for (std::string& f : s.floors) f = fs::absolute(f).string();
  if (!s.otherDoor.empty()) s.otherDoor = fs::absolute(s.otherDoor).string();
  return s;
}

// ---------------------------------------------------------------- small helpers

int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The clock of the kernel's receive timestamps, for the times that are compared
// with them.
int64_t WallNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------- the door's files

// A full 52-line DOOR.SYS of a remote ANSI caller on COM1: with an hour left.
// Line 17 is in the BBS's form (12/31/93); the door writes it back in its own
// (12-31-93), which shows that the file was written back.
std::string DoorSysText(int node) {
  const std::vector<std::string> lines = {"COM1:",
                                          "38400",
                                          "8",
                                          std::to_string(node),
                                          "38400",
                                          "Y",
                                          "N",
                                          "N",
                                          "N",
                                          "BENCH CALLER",
                                          "LOOPBACK, LO",
                                          "555-0100",
                                          "555-0101",
                                          "SECRET",
                                          "30",
                                          "12",
                                          "12/31/93",
                                          "3600",
                                          "60",
                                          "GR",
                                          "24",
                                          "N",
                                          "1",
                                          "1",
                                          "12/31/99",
                                          "17",
                                          "Z",
                                          "0",
                                          "0",
                                          "0",
                                          "9999",
                                          "01/01/70",
                                          "C:\\BBS\\",
                                          "C:\\BBS\\GEN\\",
                                          "SAM SYSOP",
                                          "BENCHY",
                                          "02:00",
                                          "Y",
                                          "N",
                                          "N",
                                          "7",
                                          "0",
                                          "12/30/93",
                                          "14:05",
                                          "09:30",
                                          "99",
                                          "0",
                                          "0",
                                          "0",
                                          "Benchmarking",
                                          "0",
                                          "0"};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void MakeDoorDirectory(const fs::path& dir, int node) {
  fs::create_directories(dir);
  WriteFile(dir / "DVQUEST.CFG", "DOOR.SYS\r\nBench BBS\r\nSam\r\nSysop\r\n");
  WriteFile(dir / "DOOR.SYS", DoorSysText(node));
}

// The door gave DOOR.SYS back: 52 lines, line 17 in the door's form.
bool DropFileWrittenBack(const fs::path& dir) {
  std::string text = ReadFile(dir / "DOOR.SYS");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines.size() == 52 && lines[16] == "12-31-93" && lines[9] == "BENCH CALLER";
}

// ---------------------------------------------------------------- processes

std::set<pid_t> children;

void KillChildren() {
  for (pid_t pid : children) ::kill(pid, SIGKILL);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  children.clear();
}

// Runs `program` in `dir` in a session of its own, with `fd` as standard input
// and output and its standard error in `dir`/stderr.txt.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            int fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) Fail("cannot start " + program + ": " + std::strerror(error));
  children.insert(pid);
  return pid;
}

// Waits for the children to end; their exit codes (-1: killed, or still running
// at the deadline and then killed).
std::vector<int> Reap(const std::vector<pid_t>& pids, int64_t timeoutMs) {
  std::vector<int> codes(pids.size(), INT_MIN);
  int64_t deadline = NowNs() + timeoutMs * 1000000;
  size_t left = pids.size();
  while (left > 0) {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (codes[i] != INT_MIN) continue;
      int status = 0;
      pid_t r = ::waitpid(pids[i], &status, WNOHANG);
      if (r == pids[i]) {
        codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        children.erase(pids[i]);
        --left;
      }
    }
    if (left == 0) break;
    if (NowNs() > deadline) {
      for (size_t i = 0; i < pids.size(); ++i) {
        if (codes[i] != INT_MIN) continue;
        ::kill(pids[i], SIGKILL);
        ::waitpid(pids[i], nullptr, 0);
        children.erase(pids[i]);
        codes[i] = -1;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return codes;
}

// What /proc says about a process.
struct ProcSample {
  int64_t ticks = 0;     // utime + stime, in clock ticks
  int64_t runNs = -1;    // time on a CPU (schedstat), -1 when the kernel does not say
  int64_t switches = 0;  // voluntary + involuntary context switches
  int64_t involuntary = 0;
  int64_t hwmKb = 0;      // VmHWM
  int64_t rssKb = 0;      // VmRSS
  int64_t privateKb = 0;  // Private_Clean + Private_Dirty (smaps_rollup)
  int64_t pssKb = 0;      // proportional: shared pages divided among their users
};

ProcSample Sample(pid_t pid) {
  ProcSample s;
  std::string base = "/proc/" + std::to_string(pid);
  std::string stat = ReadFile(base + "/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) Fail("no /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(paren + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  if (f.size() < 13) Fail("short /proc/pid/stat");
  s.ticks = std::stoll(f[11]) + std::stoll(f[12]);  // fields 14 and 15
  std::istringstream sched(ReadFile(base + "/schedstat"));
  if (!(sched >> s.runNs)) s.runNs = -1;
  std::istringstream status(ReadFile(base + "/status"));
  for (std::string line; std::getline(status, line);) {
    auto value = [&](const char* key) -> int64_t {
      size_t n = std::strlen(key);
      return line.compare(0, n, key) == 0 ? std::atoll(line.c_str() + n) : 0;
    };
    s.switches += value("voluntary_ctxt_switches:") + value("nonvoluntary_ctxt_switches:");
    s.involuntary += value("nonvoluntary_ctxt_switches:");
    s.hwmKb += value("VmHWM:");
    s.rssKb += value("VmRSS:");
  }
  std::istringstream rollup(ReadFile(base + "/smaps_rollup"));
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
      s.privateKb += std::atoll(line.c_str() + 14);
    if (line.rfind("Pss:", 0) == 0) s.pssKb += std::atoll(line.c_str() + 4);
  }
  return s;
}

// "dynamic" when the process has the dynamic loader mapped, else "static".
std::string LinkedAs(pid_t pid) {
  std::string maps = ReadFile("/proc/" + std::to_string(pid) + "/maps");
  return maps.find("/ld-linux") != std::string::npos ? "dynamic" : "static";
}

// ---------------------------------------------------------------- the caller's end

// One loopback TCP connection: the client end stays here, the accepted end is
// handed to the program.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 16) != 0)
      Fail("cannot listen on loopback");
    socklen_t n = sizeof address_;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &n);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // A connected pair: client (non-blocking) and the accepted server end.
  // `noDelay` sends the client's keys at once; without it the client's socket
  // is left as most callers' are (Nagle on, acknowledgements delayed).
  void Pair(int& client, int& server, bool noDelay) {
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 ||
        ::connect(client, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0)
      Fail(std::string("cannot connect: ") + std::strerror(errno));
    server = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0) Fail(std::string("cannot accept: ") + std::strerror(errno));
    int one = 1;
    if (noDelay) ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(client, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
  }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
};

// The client side of telnet, as much as the door asks for: it may echo and
// suppress go-ahead, we suppress go-ahead too; anything else is refused.
class TelnetClient {
 public:
  // Appends the data bytes of `raw` to `text` and the answers owed to `reply`.
  void Receive(const char* raw, size_t n, std::string& text, std::string& reply) {
    for (size_t i = 0; i < n; ++i) {
      auto b = static_cast<unsigned char>(raw[i]);
      switch (state_) {
        case State::Data:
          if (b == kIac)
            state_ = State::Iac;
          else
            text.push_back(static_cast<char>(b));
          break;
        case State::Iac:
          if (b == kIac) {
            text.push_back(static_cast<char>(b));
            state_ = State::Data;
          } else if (b >= kWill && b <= kDont) {
            command_ = b;
            state_ = State::Option;
          } else if (b == kSb) {
            state_ = State::Sub;
          } else {
            state_ = State::Data;
          }
          break;
        case State::Option:
          Answer(command_, b, reply);
          state_ = State::Data;
          break;
        case State::Sub:
          if (b == kIac) state_ = State::SubIac;
          break;
        case State::SubIac:
          state_ = b == kSe ? State::Data : State::Sub;
          break;
      }
    }
  }

 private:
  static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                                 kSb = 250, kSe = 240, kEcho = 1, kSga = 3;
  enum class State { Data, Iac, Option, Sub, SubIac };

  void Answer(unsigned char command, unsigned char option, std::string& reply) {
    if (!answered_.insert(command * 256 + option).second) return;
    unsigned char answer = 0;
    if (command == kWill) answer = option == kEcho || option == kSga ? kDo : kDont;
    if (command == kDo) answer = option == kSga ? kWill : kWont;
    if (answer == 0) return;
    reply += static_cast<char>(kIac);
    reply += static_cast<char>(answer);
    reply += static_cast<char>(option);
  }

  State state_ = State::Data;
  unsigned char command_ = 0;
  std::set<int> answered_;
};

struct Peer;
void Pump(const std::vector<Peer*>& peers, int timeoutMs);

// A program at the other end of one connection.
struct Peer {
  pid_t pid = -1;
  int fd = -1;
  fs::path dir;
  bool telnet = false;
  TelnetClient client;
  std::string text;  // what arrived, telnet commands removed
  size_t mark = 0;   // where the next search starts
  // Wall-clock times: arrivals are the kernel's receive timestamps, so that how
  // late this program gets round to reading does not count.
  int64_t startNs = 0;  // just before the program was started
  int64_t firstByteNs = -1;
  int64_t lastArrivalNs = 0;
  bool closed = false;
  size_t step = 0;
  int64_t sentNs = 0;

  ~Peer() {
    if (fd >= 0) ::close(fd);
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        Fail("the line to " + dir.string() + " broke");
      }
    }
  }

  // Takes in whatever is waiting.
  void Read() {
    char buffer[16384];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
      iovec io{buffer, sizeof buffer};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      ssize_t n = ::recvmsg(fd, &m, 0);
      if (n > 0) {
        lastArrivalNs = WallNs();
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            lastArrivalNs = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
          }
        }
        if (firstByteNs < 0) firstByteNs = lastArrivalNs;
        std::string reply;
        if (telnet)
          client.Receive(buffer, static_cast<size_t>(n), text, reply);
        else
          text.append(buffer, static_cast<size_t>(n));
        if (!reply.empty()) Send(reply);
        continue;
      }
      if (n == 0) closed = true;
      return;
    }
  }

  // Reads until `what` has arrived after the mark and then nothing more for
  // `quietMs`: the arrival of the screen's last bytes, -1 when the program hung
  // up or `what` did not come within `timeoutMs`. The mark moves past `what`.
  int64_t WholeScreen(const std::string& what, int64_t quietMs, int64_t timeoutMs) {
    int64_t deadline = NowNs() + timeoutMs * 1000000;
    std::vector<Peer*> self{this};
    while (!Seen(what)) {
      if (closed || NowNs() > deadline) return -1;
      Pump(self, 20);
    }
    for (size_t before = text.size();; before = text.size()) {
      Pump(self, static_cast<int>(quietMs));
      if (text.size() == before) break;
    }
    return lastArrivalNs;
  }

  // True when `what` arrived after the mark; the mark then moves past it.
  bool Seen(const std::string& what) {
    size_t at = text.find(what, mark);
    if (at == std::string::npos) return false;
    mark = at + what.size();
    return true;
  }
};

// One poll over the peers, then every ready one is read.
void Pump(const std::vector<Peer*>& peers, int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(peers.size());
  for (Peer* p : peers) fds.push_back({p->fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents != 0) peers[i]->Read();
}

// Reads from the peers for `ms` without expecting anything.
void Drain(const std::vector<Peer*>& peers, int64_t ms) {
  int64_t end = NowNs() + ms * 1000000;
  for (int64_t now = NowNs(); now < end; now = NowNs())
    Pump(peers, static_cast<int>((end - now) / 1000000) + 1);
}

struct Step {
  std::string expect;
  std::string send;
};

// Moves each peer on through the steps as far as what has arrived allows; the
// peers not through them yet (and still connected).
std::vector<Peer*> Advance(const std::vector<Peer*>& peers, const std::vector<Step>& steps) {
  std::vector<Peer*> waiting;
  for (Peer* p : peers) {
    while (p->step < steps.size() && p->Seen(steps[p->step].expect)) {
      if (!steps[p->step].send.empty()) p->Send(steps[p->step].send);
      ++p->step;
    }
    if (p->step < steps.size() && !p->closed) waiting.push_back(p);
  }
  return waiting;
}

// Plays the steps with every peer, each at its own pace, from where it is;
// false when one did not get through them before the deadline.
bool PlaySteps(const std::vector<Peer*>& peers, const std::vector<Step>& steps, int64_t timeoutMs,
               size_t* finished = nullptr) {
  int64_t deadline = NowNs() + timeoutMs * 1000000;
  for (std::vector<Peer*> waiting = Advance(peers, steps); !waiting.empty() && NowNs() < deadline;
       waiting = Advance(waiting, steps))
    Pump(waiting, 20);
  size_t done = 0;
  for (Peer* p : peers) done += p->step == steps.size() ? 1 : 0;
  if (finished != nullptr) *finished = done;
  return done == peers.size();
}

// `rounds` times: `key` to the peers and the time until each echoes it, then a
// backspace that takes it away again (waited for, not counted). `together`:
// every peer gets the key at once. Otherwise one peer after the other, each
// answer waited for and then `gapUs` more before the next key, so that the
// programs measured side by side see the same machine and each key finds its
// program asleep, as a caller's keys do. The latencies in microseconds, one
// list per peer.
std::vector<std::vector<double>> EchoRounds(const std::vector<Peer*>& peers, int rounds, char key,
                                            bool together, int gapUs = 0,
                                            int64_t perRoundTimeoutMs = 2000) {
  std::vector<std::vector<double>> latencies(peers.size());
  for (auto& l : latencies) l.reserve(static_cast<size_t>(rounds));
  const std::string keyText(1, key);
  const std::string backspace(1, '\b');
  auto exchange = [&](const std::vector<size_t>& group, const std::string& send) {
    for (size_t i : group) {
      Peer* p = peers[i];
      p->mark = p->text.size();
      p->sentNs = WallNs();
      p->Send(send);
    }
    int64_t deadline = NowNs() + perRoundTimeoutMs * 1000000;
    std::vector<size_t> waiting = group;
    while (!waiting.empty()) {
      std::vector<size_t> still;
      std::vector<Peer*> polled;
      for (size_t i : waiting) {
        Peer* p = peers[i];
        if (p->Seen(send)) {
          if (&send == &keyText) latencies[i].push_back((p->lastArrivalNs - p->sentNs) / 1000.0);
        } else if (p->closed) {
          Fail("the program in " + p->dir.string() + " hung up during the echo test");
        } else {
          still.push_back(i);
          polled.push_back(p);
        }
      }
      waiting.swap(still);
      if (waiting.empty()) break;
      if (NowNs() > deadline)
        Fail(std::to_string(waiting.size()) + " program(s) did not echo within " +
             std::to_string(perRoundTimeoutMs) + " ms");
      Pump(polled, 50);
    }
  };
  std::vector<size_t> all;
  for (size_t i = 0; i < peers.size(); ++i) all.push_back(i);
  for (int r = 0; r < rounds; ++r) {
    if (together) {
      exchange(all, keyText);
      exchange(all, backspace);
    } else {
      for (size_t i : all) {
        for (const std::string* send : {&keyText, &backspace}) {
          std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
          exchange({i}, *send);
        }
      }
    }
  }
  return latencies;
}

constexpr char kFirstQuestion[] = "Get Instructions? [y/N] > ";
constexpr char kMainPrompt[] = "What Number or Letter to change? > ";

// The door's way from start to the line question where keys are measured.
const std::vector<Step> kToTheQuitQuestion = {
    {"\x1b[6n", "\x1b[1;1R"},  // the ANSI probe: the cursor is at 1,1
    {kFirstQuestion, "\r"},
    {kMainPrompt, "."},
    {"Solution is not correct, Quit anyway? [Y/n] > ", ""},
};

std::unique_ptr<Peer> StartPeer(Listener& listener, const std::string& program,
                                const std::vector<std::string>& args, const fs::path& dir,
                                bool telnet, bool noDelay = true) {
  auto p = std::make_unique<Peer>();
  int server = -1;
  listener.Pair(p->fd, server, noDelay);
  p->dir = dir;
  p->telnet = telnet;
  p->startNs = WallNs();
  p->pid = Spawn(program, args, dir, server);
  ::close(server);
  return p;
}

// The door `program` started in `dir` and played to the quit question.
std::unique_ptr<Peer> DoorAtTheQuestion(Listener& listener, const std::string& program,
                                        const fs::path& dir) {
  std::unique_ptr<Peer> door = StartPeer(listener, program, {"DVQUEST.CFG", "FD"}, dir, true);
  if (!PlaySteps({door.get()}, kToTheQuitQuestion, 15000))
    Fail("the door did not reach the quit question; see " + dir.string());
  return door;
}

// ---------------------------------------------------------------- whole screens

// What the door is asked for, and how the screen it answers with ends.
struct Screen {
  const char* name;
  std::string key;
  std::string end;
};

// A round at the main prompt: "-", the score recorded and the top ten shown up
// to its continue prompt; Enter there, back to the board (the league's top
// ten looked for first) up to the main prompt; "/", no command, the board
// drawn again and nothing else.
constexpr size_t kScoreBoard = 0, kRedraw = 2;
const Screen kScreens[] = {
    {"the \"-\" score board", "-", " to Continue "},
    {"back to the board after it", "\r", kMainPrompt},
    {"the board drawn again", "/", kMainPrompt},
};
constexpr size_t kScreenKinds = std::size(kScreens);

// A door at its main prompt, played by a caller whose socket acknowledges as
// most do.
std::unique_ptr<Peer> DoorAtTheMainPrompt(Listener& listener, const Settings& s,
                                          const fs::path& dir) {
  std::unique_ptr<Peer> door =
      StartPeer(listener, s.door, {"DVQUEST.CFG", "FD"}, dir, true, /*noDelay=*/false);
  const std::vector<Step> steps(kToTheQuitQuestion.begin(), kToTheQuitQuestion.begin() + 2);
  if (!PlaySteps({door.get()}, steps, 15000) || door->WholeScreen(kMainPrompt, 50, 5000) < 0)
    Fail("the door did not reach its main prompt; see " + dir.string());
  return door;
}

// `rounds` rounds of the screens: milliseconds from each key to the last byte
// of its screen, the door's CPU for it and the screen's bytes, by kind; the
// keys' send times (wall clock) in `sent` when it is given.
struct ScreenTimes {
  std::vector<double> ms[kScreenKinds], cpuMs[kScreenKinds], bytes[kScreenKinds];
};

ScreenTimes PlayScreens(Peer& door, int rounds, std::vector<int64_t>* sent = nullptr) {
  ScreenTimes t;
  for (int r = 0; r < rounds; ++r) {
    for (size_t kind = 0; kind < kScreenKinds; ++kind) {
      const Screen* screen = &kScreens[kind];
      door.mark = door.text.size();
      size_t before = door.text.size();
      int64_t cpuBefore = Sample(door.pid).runNs;
      door.sentNs = WallNs();
      if (sent != nullptr) sent->push_back(door.sentNs);
      door.Send(screen->key);
      int64_t whole = door.WholeScreen(screen->end, 20, 5000);
      if (whole < 0)
        Fail(std::string("the door did not finish ") + screen->name + "; see " + door.dir.string());
      t.ms[kind].push_back(static_cast<double>(whole - door.sentNs) / 1e6);
      t.cpuMs[kind].push_back(static_cast<double>(Sample(door.pid).runNs - cpuBefore) / 1e6);
      t.bytes[kind].push_back(static_cast<double>(door.text.size() - before));
    }
  }
  return t;
}

// The call ended at the main prompt: "." and Enter at the quit question.
void EndAtTheMainPrompt(Peer& door) {
  door.mark = door.text.size();
  door.Send(".");
  if (door.WholeScreen("Quit anyway? [Y/n] > ", 20, 5000) < 0)
    Fail("the door did not ask whether to quit; see " + door.dir.string());
  door.Send("\r");
}

// ---------------------------------------------------------------- single runs

// The echo test runs this program on one CPU and the programs it measures on
// another, the same for both, so that where the scheduler happens to put them
// does not decide the ratio: every key crosses from one CPU to the other.
cpu_set_t unpinned;
bool pinned = false;

// The last two CPUs this program may use, or {-1, -1} with fewer than two.
std::pair<int, int> EchoCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {-1, -1};
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  if (cpus.size() < 2) return {-1, -1};
  return {cpus[cpus.size() - 2], cpus.back()};
}

void Pin(pid_t pid, int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::sched_setaffinity(pid, sizeof one, &one);
}

void PinEchoTest(const Settings& s, const std::vector<Peer*>& peers) {
  if (!s.pin) return;
  auto [mine, theirs] = EchoCpus();
  if (mine < 0) return;
  pinned = ::sched_getaffinity(0, sizeof unpinned, &unpinned) == 0;
  if (!pinned) return;
  Pin(0, mine);
  for (Peer* p : peers) Pin(p->pid, theirs);
}

// This program back on all its CPUs; what it starts later inherits that.
void UnpinEchoTest() {
  if (pinned) ::sched_setaffinity(0, sizeof unpinned, &unpinned);
  pinned = false;
}

// Milliseconds from the start of the program to its first byte on the line.
double FirstByteMs(Listener& listener, const std::string& program,
                   const std::vector<std::string>& args, const fs::path& dir) {
  std::unique_ptr<Peer> p = StartPeer(listener, program, args, dir, false);
  std::vector<Peer*> one{p.get()};
  int64_t deadline = NowNs() + 5000 * 1000000LL;
  while (p->firstByteNs < 0 && !p->closed && NowNs() < deadline) Pump(one, 100);
  ::kill(p->pid, SIGKILL);  // only the start was wanted
  Reap({p->pid}, 5000);
  if (p->firstByteNs < 0) Fail(program + " sent nothing");
  return static_cast<double>(p->firstByteNs - p->startNs) / 1e6;
}

// Milliseconds from the start of the door to the whole first question, the
// ANSI probe answered the moment it arrives, by a caller whose socket
// acknowledges as most do.
double FirstQuestionMs(Listener& listener, const Settings& s, const fs::path& dir) {
  std::unique_ptr<Peer> p =
      StartPeer(listener, s.door, {"DVQUEST.CFG", "FD"}, dir, true, /*noDelay=*/false);
  if (!PlaySteps({p.get()}, {kToTheQuitQuestion[0]}, 5000))
    Fail("the door sent no ANSI probe; see " + dir.string());
  int64_t whole = p->WholeScreen(kFirstQuestion, 20, 5000);
  ::kill(p->pid, SIGKILL);  // only the start was wanted
  Reap({p->pid}, 5000);
  if (whole < 0) Fail("the door did not ask its first question; see " + dir.string());
  return static_cast<double>(whole - p->startNs) / 1e6;
}

// The load average over one minute, from /proc/loadavg.
double LoadAverage() {
  double one = NAN;
  std::istringstream(ReadFile("/proc/loadavg")) >> one;
  return one;
}

struct RunFigures {
  double load = NAN;  // load average at the run's start
  double firstByteMs = NAN;
  double firstQuestionMs = NAN, firstQuestionGoalMs = NAN;  // goal: 1.5 x first byte + 5 ms
  double echoMedianUs = NAN, echoP99Us = NAN;
  double pollMedianUs = NAN, pollP99Us = NAN;
  double medianRatio = NAN, p99Ratio = NAN;
  double doorCpuPerKeyUs = NAN, pollCpuPerKeyUs = NAN, cpuRatio = NAN;
  double otherMedianUs = NAN, otherCpuPerKeyUs = NAN;  // the other build, when there is one
  double otherMedianRatio = NAN, otherCpuRatio = NAN;  // this door / the other
  double hwmKb = NAN, privateKb = NAN;
  double pollHwmKb = NAN;
  double screenMs[kScreenKinds] = {NAN, NAN, NAN}, screenCpuMs[kScreenKinds] = {NAN, NAN, NAN};
  double screenBytes[kScreenKinds] = {NAN, NAN, NAN};
  struct Floor {
    double firstByteMs = NAN, hwmKb = NAN, privateKb = NAN;
    std::string linked;
  };
  std::vector<Floor> floors;
  std::string doorLinked;
  bool writtenBack = false;
};

RunFigures SingleRun(const Settings& s, int run) {
  RunFigures f;
  f.load = LoadAverage();
  Listener listener;
  fs::path dir = s.work / ("single-" + std::to_string(run));
  MakeDoorDirectory(dir, 1);

  // Starts alone, the door's and the empty C++ programs' in turn.
  std::vector<fs::path> floorDirs;
  for (size_t i = 0; i < s.floors.size(); ++i) {
    floorDirs.push_back(s.work / ("floor-" + std::to_string(run) + "-" + std::to_string(i)));
    fs::create_directories(floorDirs.back());
  }
  std::vector<double> doorStarts, questions;
  std::vector<std::vector<double>> floorStarts(s.floors.size());
  for (int i = 0; i < s.starts; ++i) {
    doorStarts.push_back(FirstByteMs(listener, s.door, {"DVQUEST.CFG", "FD"}, dir));
    questions.push_back(FirstQuestionMs(listener, s, dir));
    for (size_t k = 0; k < s.floors.size(); ++k)
      floorStarts[k].push_back(FirstByteMs(listener, s.floors[k], {}, floorDirs[k]));
  }
  f.firstByteMs = Median(doorStarts);
  f.firstQuestionMs = Median(questions);
  f.firstQuestionGoalMs = 1.5 * f.firstByteMs + 5;
  f.floors.resize(s.floors.size());
  for (size_t k = 0; k < s.floors.size(); ++k) f.floors[k].firstByteMs = Median(floorStarts[k]);

  // The door, played, and the plain poll() echo beside it.
  std::unique_ptr<Peer> door = DoorAtTheQuestion(listener, s.door, dir);
  fs::path echoDir = s.work / ("echo-" + std::to_string(run));
  fs::create_directories(echoDir);
  std::unique_ptr<Peer> echoPeer = StartPeer(listener, s.echo, {}, echoDir, false);
  std::vector<Peer*> both{door.get(), echoPeer.get()};
  std::unique_ptr<Peer> other;
  if (!s.otherDoor.empty()) {
    fs::path otherDir = s.work / ("other-" + std::to_string(run));
    MakeDoorDirectory(otherDir, 1);
    other = DoorAtTheQuestion(listener, s.otherDoor, otherDir);
    both.push_back(other.get());
  }
  Drain(both, 200);

  // Keys to the door and to the poll() echo (and the other build) in turn.
  PinEchoTest(s, both);
  EchoRounds(both, 10, 'x', false, s.gapUs);  // warm-up
  ProcSample doorBefore = Sample(door->pid), pollBefore = Sample(echoPeer->pid);
  ProcSample otherBefore = other ? Sample(other->pid) : ProcSample{};
  std::vector<std::vector<double>> echo = EchoRounds(both, s.keys, 'x', false, s.gapUs);
  ProcSample doorAfter = Sample(door->pid), pollAfter = Sample(echoPeer->pid);
  ProcSample otherAfter = other ? Sample(other->pid) : ProcSample{};
  UnpinEchoTest();
  if (other) {
    f.otherCpuPerKeyUs =
        static_cast<double>(otherAfter.runNs - otherBefore.runNs) / 1e3 / (2.0 * s.keys);
    f.otherMedianUs = Median(echo[2]);
    other->Send("\r");
    if (Reap({other->pid}, 10000)[0] != 0)
      Fail("the other door did not end well; see " + other->dir.string());
  }
  // Each key is answered twice: the key and its backspace.
  f.doorCpuPerKeyUs =
      static_cast<double>(doorAfter.runNs - doorBefore.runNs) / 1e3 / (2.0 * s.keys);
  f.pollCpuPerKeyUs =
      static_cast<double>(pollAfter.runNs - pollBefore.runNs) / 1e3 / (2.0 * s.keys);
  f.cpuRatio = f.doorCpuPerKeyUs / f.pollCpuPerKeyUs;
  f.echoMedianUs = Median(echo[0]);
  f.echoP99Us = Percentile(echo[0], 99);
  f.pollMedianUs = Median(echo[1]);
  f.pollP99Us = Percentile(echo[1], 99);
  f.medianRatio = f.echoMedianUs / f.pollMedianUs;
  f.p99Ratio = f.echoP99Us / f.pollP99Us;
  f.otherMedianRatio = f.echoMedianUs / f.otherMedianUs;
  f.otherCpuRatio = f.doorCpuPerKeyUs / f.otherCpuPerKeyUs;

  ProcSample end = Sample(door->pid);
  f.doorLinked = LinkedAs(door->pid);
  f.hwmKb = static_cast<double>(end.hwmKb);
  f.privateKb = static_cast<double>(end.privateKb);
  f.pollHwmKb = static_cast<double>(Sample(echoPeer->pid).hwmKb);
  door->Send("\r");  // Enter: quit, and DOOR.SYS goes back
  ::shutdown(echoPeer->fd, SHUT_WR);
  std::vector<int> codes = Reap({door->pid, echoPeer->pid}, 10000);
  f.writtenBack = codes[0] == 0 && DropFileWrittenBack(dir);

  // Whole screens, with a door of their own on a caller's usual socket.
  if (s.screens > 0) {
    fs::path screenDir = s.work / ("screens-" + std::to_string(run));
    MakeDoorDirectory(screenDir, 1);
    std::unique_ptr<Peer> screens = DoorAtTheMainPrompt(listener, s, screenDir);
    PlayScreens(*screens, 2);  // warm-up
    ScreenTimes t = PlayScreens(*screens, s.screens);
    for (size_t kind = 0; kind < kScreenKinds; ++kind) {
      f.screenMs[kind] = Median(t.ms[kind]);
      f.screenCpuMs[kind] = Median(t.cpuMs[kind]);
      f.screenBytes[kind] = Median(t.bytes[kind]);
    }
    EndAtTheMainPrompt(*screens);
    if (Reap({screens->pid}, 10000)[0] != 0)
      Fail("the door of the screens did not end well; see " + screenDir.string());
  }

  // The empty C++ program with the door's libraries, for its memory.
  for (size_t k = 0; k < s.floors.size(); ++k) {
    std::unique_ptr<Peer> floorPeer = StartPeer(listener, s.floors[k], {}, floorDirs[k], false);
    std::vector<Peer*> floors{floorPeer.get()};
    if (!PlaySteps(floors, {{"!", ""}}, 5000)) Fail(s.floors[k] + " said nothing");
    ProcSample floorSample = Sample(floorPeer->pid);
    f.floors[k].hwmKb = static_cast<double>(floorSample.hwmKb);
    f.floors[k].privateKb = static_cast<double>(floorSample.privateKb);
    f.floors[k].linked = LinkedAs(floorPeer->pid);
    ::shutdown(floorPeer->fd, SHUT_WR);
    Reap({floorPeer->pid}, 5000);
  }
  return f;
}

// ---------------------------------------------------------------- many at once

void RaiseFileLimit(size_t needed) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= needed) return;
  r.rlim_cur = std::min<rlim_t>(r.rlim_max, needed);
  ::setrlimit(RLIMIT_NOFILE, &r);
}

// `n` doors started one after the other, each in its own directory under
// `base`, and played to the quit question; the first bytes are timed. How many
// got there is in `started`.
std::vector<std::unique_ptr<Peer>> StartDoors(const Settings& s, Listener& listener,
                                              const fs::path& base, int n, size_t& started) {
  std::vector<std::unique_ptr<Peer>> owned;
  std::vector<Peer*> doors;
  for (int node = 1; node <= n; ++node) {
    fs::path dir = base / ("node" + std::to_string(node));
    MakeDoorDirectory(dir, node);
    owned.push_back(StartPeer(listener, s.door, {"DVQUEST.CFG", "FD"}, dir, true));
    doors.push_back(owned.back().get());
    // The doors started so far are served meanwhile: their first bytes are
    // timed and their ANSI probes answered within the probe's pause.
    Pump(doors, 0);
    Advance(doors, kToTheQuitQuestion);
  }
  PlaySteps(doors, kToTheQuitQuestion, 60000, &started);
  return owned;
}

std::vector<std::unique_ptr<Peer>> StartEchoes(const Settings& s, Listener& listener,
                                               const fs::path& base, int n) {
  std::vector<std::unique_ptr<Peer>> owned;
  for (int i = 1; i <= n; ++i) {
    fs::path dir = base / ("echo" + std::to_string(i));
    fs::create_directories(dir);
    owned.push_back(StartPeer(listener, s.echo, {}, dir, false));
  }
  return owned;
}

std::vector<Peer*> Pointers(const std::vector<std::unique_ptr<Peer>>& owned) {
  std::vector<Peer*> out;
  for (const auto& p : owned) out.push_back(p.get());
  return out;
}

// Enter to every door (quit, DOOR.SYS back) and end of file to every echo
// program; how many doors wrote DOOR.SYS back and ended with 0.
size_t EndAll(const std::vector<Peer*>& doors, const std::vector<Peer*>& echoes) {
  std::vector<pid_t> pids;
  for (Peer* p : doors) {
    p->Send("\r");
    pids.push_back(p->pid);
  }
  for (Peer* p : echoes) {
    ::shutdown(p->fd, SHUT_WR);
    pids.push_back(p->pid);
  }
  std::vector<int> codes = Reap(pids, 30000);
  size_t back = 0;
  for (size_t i = 0; i < doors.size(); ++i)
    if (codes[i] == 0 && DropFileWrittenBack(doors[i]->dir)) ++back;
  return back;
}

// Many doors idle at a prompt beside as many echo programs: wake-ups and CPU
// over the idle window, and the memory each one costs while they all run.
struct IdleFigures {
  size_t doors = 0, started = 0, writtenBack = 0;
  double loadBefore = NAN, loadAfter = NAN;
  std::vector<double> wakeups, pollWakeups;  // per second, one per program
  std::vector<double> firstMinuteWakeups, pollFirstMinuteWakeups;
  int keys = 0;  // given to every program during the window
  std::vector<double> cpuPercent, pollCpuPercent;
  std::vector<double> pssKb, privateKb, pollPssKb, pollPrivateKb;
};

IdleFigures IdleRun(const Settings& s) {
  IdleFigures f;
  f.doors = static_cast<size_t>(s.idleDoors);
  RaiseFileLimit(f.doors * 4 + 64);
  f.loadBefore = LoadAverage();
  Listener listener;
  fs::path base = s.work / "idle";
  auto ownedDoors = StartDoors(s, listener, base, s.idleDoors, f.started);
  auto ownedEchoes = StartEchoes(s, listener, base, s.idleDoors);
  std::vector<Peer*> doors = Pointers(ownedDoors), echoes = Pointers(ownedEchoes);
  if (f.started != f.doors) {
    KillChildren();
    return f;
  }
  std::vector<Peer*> all = doors;
  all.insert(all.end(), echoes.begin(), echoes.end());
  EchoRounds(all, 1, 'x', true, 0, 5000);  // every caller's idleness starts here
  Drain(all, 200);
  std::vector<ProcSample> before;
  for (Peer* p : all) before.push_back(Sample(p->pid));
  // The window, with the first minute sampled on its own and a key (an "x"
  // and its backspace) to every program every idleKeySeconds, as a caller
  // who keeps the keyboard time-out away does.
  int64_t start = NowNs();
  auto drainUntil = [&](int64_t second) {
    int64_t ms = (start + second * 1000000000 - NowNs()) / 1000000;
    if (ms > 0) Drain(all, ms);
  };
  std::vector<ProcSample> firstMinute;
  std::vector<int64_t> keyTimes;
  for (int64_t at = s.idleKeySeconds; s.idleKeySeconds > 0 && at < s.idleSeconds;
       at += s.idleKeySeconds)
    keyTimes.push_back(at);
  for (size_t k = 0; k <= keyTimes.size(); ++k) {
    int64_t until = k < keyTimes.size() ? keyTimes[k] : s.idleSeconds;
    if (firstMinute.empty() && until >= 60 && s.idleSeconds >= 60) {
      drainUntil(60);
      for (Peer* p : all) firstMinute.push_back(Sample(p->pid));
    }
    drainUntil(until);
    if (k == keyTimes.size()) break;
    EchoRounds(all, 1, 'x', true, 0, 5000);
    ++f.keys;
  }
  double windowMs = s.idleSeconds * 1000.0;
  for (size_t i = 0; i < all.size(); ++i) {
    ProcSample after = Sample(all[i]->pid);
    bool door = i < doors.size();
    if (!firstMinute.empty())
      (door ? f.firstMinuteWakeups : f.pollFirstMinuteWakeups)
          .push_back(static_cast<double>(firstMinute[i].switches - before[i].switches) / 60);
    double wake = static_cast<double>(after.switches - before[i].switches) / s.idleSeconds;
    double cpu = static_cast<double>(after.runNs - before[i].runNs) / 1e6 / windowMs * 100;
    (door ? f.wakeups : f.pollWakeups).push_back(wake);
    (door ? f.cpuPercent : f.pollCpuPercent).push_back(cpu);
    (door ? f.pssKb : f.pollPssKb).push_back(static_cast<double>(after.pssKb));
    (door ? f.privateKb : f.pollPrivateKb).push_back(static_cast<double>(after.privateKb));
  }
  f.loadAfter = LoadAverage();
  f.writtenBack = EndAll(doors, echoes);
  return f;
}

// Many doors and as many echo programs at once, the keys given to every door
// at once and then to every echo program at once, round by round.
struct ScaleFigures {
  size_t doors = 0, started = 0, writtenBack = 0;
  double load = NAN;
  double startSeconds = NAN;  // from the first start until the last door is at the question
  double firstByteP99Ms = NAN;
  double echoMedianMs = NAN, echoP99Ms = NAN, echoMaxMs = NAN;
  double pollMedianMs = NAN, pollP99Ms = NAN, pollMaxMs = NAN;
  double medianRatio = NAN, p99Ratio = NAN;
  double sumPssMb = NAN, pollSumPssMb = NAN;
};

ScaleFigures ScaleRun(const Settings& s, int run) {
  ScaleFigures f;
  f.doors = static_cast<size_t>(s.doors);
  f.load = LoadAverage();
  RaiseFileLimit(f.doors * 4 + 64);
  Listener listener;
  fs::path base = s.work / ("scale-" + std::to_string(run));
  int64_t firstStart = NowNs();
  auto ownedDoors = StartDoors(s, listener, base, s.doors, f.started);
  f.startSeconds = static_cast<double>(NowNs() - firstStart) / 1e9;
  std::vector<Peer*> doors = Pointers(ownedDoors);
  std::vector<double> firstBytes;
  for (Peer* p : doors)
    if (p->firstByteNs >= 0)
      firstBytes.push_back(static_cast<double>(p->firstByteNs - p->startNs) / 1e6);
  f.firstByteP99Ms = Percentile(firstBytes, 99);
  if (f.started != f.doors) {
    std::fprintf(stderr, "scale: only %zu of %zu doors reached the quit question\n", f.started,
                 f.doors);
    KillChildren();
    return f;
  }
  auto ownedEchoes = StartEchoes(s, listener, base, s.doors);
  std::vector<Peer*> echoes = Pointers(ownedEchoes);
  std::vector<Peer*> all = doors;
  all.insert(all.end(), echoes.begin(), echoes.end());
  Drain(all, 500);

  std::vector<double> echo, poll;
  for (int r = 0; r < s.scaleRounds; ++r) {
    for (const auto& each : EchoRounds(doors, 1, 'x', true, 0, 5000))
      echo.insert(echo.end(), each.begin(), each.end());
    for (const auto& each : EchoRounds(echoes, 1, 'x', true, 0, 5000))
      poll.insert(poll.end(), each.begin(), each.end());
  }
  f.echoMedianMs = Median(echo) / 1000;
  f.echoP99Ms = Percentile(echo, 99) / 1000;
  f.echoMaxMs = Percentile(echo, 100) / 1000;
  f.pollMedianMs = Median(poll) / 1000;
  f.pollP99Ms = Percentile(poll, 99) / 1000;
  f.pollMaxMs = Percentile(poll, 100) / 1000;
  f.medianRatio = f.echoMedianMs / f.pollMedianMs;
  f.p99Ratio = f.echoP99Ms / f.pollP99Ms;
  double pss = 0, pollPss = 0;
  for (Peer* p : doors) pss += static_cast<double>(Sample(p->pid).pssKb);
  for (Peer* p : echoes) pollPss += static_cast<double>(Sample(p->pid).pssKb);
  f.sumPssMb = pss / 1024;
  f.pollSumPssMb = pollPss / 1024;
  f.writtenBack = EndAll(doors, echoes);
  return f;
}

// ---------------------------------------------------------------- system calls

// The calls of one kind of screen, per screen: each call by name, and of
// them the writes to the caller's line (standard input and output).
struct ScreenCalls {
  double total = NAN, lineWrites = NAN;
  std::vector<std::pair<std::string, double>> byName;  // most first
};

// strace -c attached to one door and one echo program while they answer the
// same keys in turn: the summaries, and the calls per key answered.
struct TraceFigures {
  bool ran = false;
  double doorCallsPerKey = NAN, pollCallsPerKey = NAN;
  std::string doorSummary, pollSummary;
  int keys = 0;
  int screens = 0;                       // of each kind, traced call by call
  std::vector<ScreenCalls> screenCalls;  // by kind of screen
};

std::string FindStrace() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string path = std::string(dir) + "/strace";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// `summary`: strace -c, the counts; otherwise every call, stamped with the wall clock.
pid_t AttachStrace(const std::string& strace, pid_t pid, const fs::path& out, bool summary = true) {
  std::vector<std::string> args = {strace, summary ? "-c" : "-ttt", "-o", out.string(),
                                   "-p",   std::to_string(pid)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t tracer = -1;
  int error = ::posix_spawn(&tracer, strace.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start strace: " + std::string(std::strerror(error)));
  return tracer;
}

// The "total" line of a strace -c summary: its count of calls.
double TotalCalls(const std::string& summary) {
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && w.back() == "total" && w.size() >= 5) return std::atof(w[3].c_str());
  }
  return NAN;
}

// Shares out the calls of a strace -ttt log among the screens: a call belongs to
// the screen of the last key sent before it began. `sent` has the keys of
// whole rounds of the screens.
std::vector<ScreenCalls> CallsPerScreen(const std::string& log, const std::vector<int64_t>& sent) {
  std::map<std::string, double> names[kScreenKinds];
  double totals[kScreenKinds] = {}, writes[kScreenKinds] = {};
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    double stamp = 0;
    std::string call;
    if (!(words >> stamp) || !std::getline(words, call)) continue;
    call.erase(0, call.find_first_not_of(' '));
    size_t paren = call.find('(');
    if (paren == std::string::npos || call.compare(0, 3, "<..") == 0) continue;
    auto ns = static_cast<int64_t>(stamp * 1e9);
    auto after = std::upper_bound(sent.begin(), sent.end(), ns);
    if (after == sent.begin()) continue;  // before the first key
    size_t kind = static_cast<size_t>(after - sent.begin() - 1) % kScreenKinds;
    std::string name = call.substr(0, paren);
    names[kind][name] += 1;
    totals[kind] += 1;
    bool write = name == "write" || name == "writev" || name == "sendto" || name == "sendmsg";
    bool toLine = call.compare(paren + 1, 2, "0,") == 0 || call.compare(paren + 1, 2, "1,") == 0;
    if (write && toLine) writes[kind] += 1;
  }
  std::vector<ScreenCalls> perKind;
  for (size_t kind = 0; kind < kScreenKinds; ++kind) {
    double screens = static_cast<double>(sent.size() / kScreenKinds);
    ScreenCalls c;
    c.total = totals[kind] / screens;
    c.lineWrites = writes[kind] / screens;
    for (const auto& [name, count] : names[kind]) c.byName.emplace_back(name, count / screens);
    std::sort(c.byName.begin(), c.byName.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    perKind.push_back(c);
  }
  return perKind;
}

TraceFigures TraceRun(const Settings& s) {
  TraceFigures f;
  std::string strace = FindStrace();
  if (strace.empty()) return f;
  Listener listener;
  fs::path dir = s.work / "trace";
  MakeDoorDirectory(dir, 1);
  std::unique_ptr<Peer> door = DoorAtTheQuestion(listener, s.door, dir);
  fs::path echoDir = s.work / "trace-echo";
  fs::create_directories(echoDir);
  std::unique_ptr<Peer> echoPeer = StartPeer(listener, s.echo, {}, echoDir, false);
  std::vector<Peer*> both{door.get(), echoPeer.get()};
  Drain(both, 200);
  EchoRounds(both, 10, 'x', false, s.gapUs);
  pid_t doorTracer = AttachStrace(strace, door->pid, s.work / "strace-door.txt");
  pid_t pollTracer = AttachStrace(strace, echoPeer->pid, s.work / "strace-poll.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // strace attaches
  f.keys = s.keys;
  EchoRounds(both, s.keys, 'x', false, s.gapUs);
  for (pid_t tracer : {doorTracer, pollTracer}) {
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
  }
  f.doorSummary = ReadFile(s.work / "strace-door.txt");
  f.pollSummary = ReadFile(s.work / "strace-poll.txt");
  f.doorCallsPerKey = TotalCalls(f.doorSummary) / (2.0 * s.keys);
  f.pollCallsPerKey = TotalCalls(f.pollSummary) / (2.0 * s.keys);
  f.ran = true;
  door->Send("\r");
  ::shutdown(echoPeer->fd, SHUT_WR);
  Reap({door->pid, echoPeer->pid}, 10000);

  if (s.screens > 0) {
    fs::path screenDir = s.work / "trace-screens";
    MakeDoorDirectory(screenDir, 1);
    std::unique_ptr<Peer> screens = DoorAtTheMainPrompt(listener, s, screenDir);
    PlayScreens(*screens, 2);
    fs::path log = s.work / "strace-screens.txt";
    pid_t tracer = AttachStrace(strace, screens->pid, log, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<int64_t> sent;
    PlayScreens(*screens, s.screens, &sent);
    Drain({screens.get()}, 100);
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
    f.screenCalls = CallsPerScreen(ReadFile(log), sent);
    f.screens = s.screens;
    EndAtTheMainPrompt(*screens);
    Reap({screens->pid}, 10000);
  }
  return f;
}

// ---------------------------------------------------------------- a watched door

// A sysop attached to a door's local screen: a raw client on the door's attach
// socket that takes everything it is sent, on a thread of its own, as a
// terminal would.
class Watcher {
 public:
  explicit Watcher(const fs::path& socketPath) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (socketPath.string().size() >= sizeof a.sun_path)
      Fail("the attach socket's path is too long: " + socketPath.string());
    std::strcpy(a.sun_path, socketPath.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      Fail("cannot attach to " + socketPath.string() + ": " + std::strerror(errno));
    reader_ = std::thread([this] { Take(); });
  }
  ~Watcher() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  size_t Bytes() const { return bytes_; }

  // Waits until the door has sent its screen and has been quiet for `quietMs`.
  bool Settled(int64_t quietMs, int64_t timeoutMs) const {
    int64_t deadline = NowNs() + timeoutMs * 1000000;
    size_t seen = 0;
    int64_t since = NowNs();
    while (NowNs() < deadline) {
      size_t now = bytes_;
      if (now != seen) {
        seen = now;
        since = NowNs();
      } else if (now > 0 && NowNs() - since >= quietMs * 1000000) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  void Take() {
    char buffer[16384];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return;  // the door let the sysop go
      bytes_ += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> bytes_{0};
  std::thread reader_;
};

// One door at the quit question, its keys answered in blocks: unwatched, and
// with a sysop attached, in alternating order from run to run. The first run
// then counts the system calls of both, under strace -c, when there is one.
struct WatchFigures {
  double cpuPerKeyUs = NAN, watchedCpuPerKeyUs = NAN, cpuRatio = NAN;
  double echoMedianUs = NAN, watchedEchoMedianUs = NAN;
  double bytesPerKey = NAN;  // to the sysop, per watched key answered
  double callsPerKey = NAN, watchedCallsPerKey = NAN;
};

WatchFigures WatchRun(const Settings& s, int run) {
  WatchFigures f;
  Listener listener;
  fs::path dir = s.work / ("watch-" + std::to_string(run));
  MakeDoorDirectory(dir, 1);
  std::unique_ptr<Peer> door = DoorAtTheQuestion(listener, s.door, dir);
  std::vector<Peer*> one{door.get()};
  Drain(one, 200);
  EchoRounds(one, 10, 'x', false, s.gapUs);  // warm-up
  const std::string strace = s.trace && run == 1 ? FindStrace() : "";
  // A block of keys: CPU and echo median, or under strace the calls per key.
  auto block = [&](bool watched, bool traced, double& cpuUs, double& medianUs, double& calls) {
    std::unique_ptr<Watcher> sysop;
    if (watched) {
      sysop = std::make_unique<Watcher>(dir / "dvquest-node1.sock");
      if (!sysop->Settled(200, 5000))
        Fail("the door sent an attached sysop nothing; see " + dir.string());
    } else {
      Drain(one, 200);  // a sysop who just left is let go first
    }
    size_t greeting = watched ? sysop->Bytes() : 0;
    fs::path summary = dir / "strace.txt";
    pid_t tracer = traced ? AttachStrace(strace, door->pid, summary) : -1;
    if (traced) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ProcSample before = Sample(door->pid);
    std::vector<double> echo = EchoRounds(one, s.keys, 'x', false, s.gapUs)[0];
    ProcSample after = Sample(door->pid);
    if (traced) {
      ::kill(tracer, SIGINT);
      ::waitpid(tracer, nullptr, 0);
      calls = TotalCalls(ReadFile(summary)) / (2.0 * s.keys);
      return;
    }
    cpuUs = static_cast<double>(after.runNs - before.runNs) / 1e3 / (2.0 * s.keys);
    medianUs = Median(echo);
    if (!watched) return;
    Drain(one, 50);
    if (sysop->Bytes() == greeting)
      Fail("the attached sysop saw none of the keys; see " + dir.string());
    f.bytesPerKey = static_cast<double>(sysop->Bytes() - greeting) / (2.0 * s.keys);
  };
  double unused = NAN;
  for (int turn = 0; turn < 2; ++turn) {
    bool watched = (turn + run) % 2 != 0;
    if (watched)
      block(true, false, f.watchedCpuPerKeyUs, f.watchedEchoMedianUs, unused);
    else
      block(false, false, f.cpuPerKeyUs, f.echoMedianUs, unused);
  }
  f.cpuRatio = f.watchedCpuPerKeyUs / f.cpuPerKeyUs;
  if (!strace.empty()) {
    block(false, true, unused, unused, f.callsPerKey);
    block(true, true, unused, unused, f.watchedCallsPerKey);
  }
  door->Send("\r");
  if (Reap({door->pid}, 10000)[0] != 0)
    Fail("the watched door did not end well; see " + dir.string());
  return f;
}

// ---------------------------------------------------------------- the table

std::string Fixed(double v, int decimals) {
  if (std::isnan(v)) return "n/a";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

void Row(const std::string& figure, const std::string& value, const std::string& goal = "",
         int verdict = -1) {
  const char* mark = verdict < 0 ? "" : verdict ? "met" : "MISSED";
  std::printf("  %-54s %22s   %-10s %s\n", figure.c_str(), value.c_str(), goal.c_str(), mark);
}

double Min(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

// "median unit [lowest - highest]"
std::string Spread(const std::vector<double>& v, int decimals, const std::string& unit = "") {
  std::string text = Fixed(Median(v), decimals) + unit;
  if (v.size() > 1) text += " [" + Fixed(Min(v), decimals) + "-" + Fixed(Max(v), decimals) + "]";
  return text;
}

template <typename Run, typename Field>
std::vector<double> Each(const std::vector<Run>& runs, Field field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(static_cast<double>(r.*field));
  return v;
}

void PrintSingle(const Settings& s, const std::vector<RunFigures>& runs) {
  auto each = [&](double RunFigures::*field) { return Each(runs, field); };
  size_t back = 0;
  for (const RunFigures& r : runs) back += r.writtenBack ? 1 : 0;
  std::printf(
      "\nOne door (linked %s) on a loopback TCP socket, beside a poll() echo program, keys in"
      " turn, %s\n  (%zu runs, median [lowest-highest]; a run: %d starts, %d keys; load average"
      " %s)\n",
      runs.front().doorLinked.c_str(), s.pin ? "PINNED to two CPUs" : "unpinned", runs.size(),
      s.starts, s.keys, Spread(each(&RunFigures::load), 1).c_str());
  if (runs.size() < 5) std::printf("  (fewer than 5 runs: the verdicts are not firm)\n");
  std::vector<double> firstByte = each(&RunFigures::firstByteMs);
  Row("first byte on the line", Spread(firstByte, 2, " ms"), "<= 2.5 ms", Median(firstByte) <= 2.5);
  for (size_t k = 0; k < s.floors.size(); ++k) {
    std::vector<double> v;
    for (const RunFigures& r : runs) v.push_back(r.floors[k].firstByteMs);
    Row("  empty C++ program, same libraries, " + runs.front().floors[k].linked,
        Spread(v, 2, " ms"));
  }
  std::vector<double> question = each(&RunFigures::firstQuestionMs);
  double questionGoal = Median(each(&RunFigures::firstQuestionGoalMs));
  Row("the whole first question, probe answered at once", Spread(question, 2, " ms"),
      "<= " + Fixed(questionGoal, 1) + " ms", Median(question) <= questionGoal);
  std::printf(
      "    (goal: 1.5 x the first byte + 5 ms; a caller's socket, acknowledging as usual;"
      " no OpenDoors door is measured here)\n");
  Row("key echo, median", Spread(each(&RunFigures::echoMedianUs), 1, " us"));
  Row("  poll() echo program", Spread(each(&RunFigures::pollMedianUs), 1, " us"));
  std::vector<double> ratio = each(&RunFigures::medianRatio);
  Row("  door / poll() echo", Spread(ratio, 2), "<= 1.10", Median(ratio) <= 1.10);
  Row("key echo, 99th percentile", Spread(each(&RunFigures::echoP99Us), 1, " us"));
  Row("  poll() echo program", Spread(each(&RunFigures::pollP99Us), 1, " us"));
  std::vector<double> p99 = each(&RunFigures::p99Ratio);
  Row("  door / poll() echo", Spread(p99, 2), "<= 1.10", Median(p99) <= 1.10);
  Row("CPU per key answered (schedstat)", Spread(each(&RunFigures::doorCpuPerKeyUs), 1, " us"));
  Row("  poll() echo program", Spread(each(&RunFigures::pollCpuPerKeyUs), 1, " us"));
  std::vector<double> cpu = each(&RunFigures::cpuRatio);
  Row("  door / poll() echo", Spread(cpu, 2), "<= 1.30", Median(cpu) <= 1.30);
  std::printf("    (no OpenDoors door is measured here: the poll() loop is the only yardstick)\n");
  if (!s.otherDoor.empty()) {
    std::printf("    the other build of the door (%s), its keys in the same turn:\n",
                s.otherDoor.c_str());
    Row("  key echo, median", Spread(each(&RunFigures::otherMedianUs), 1, " us"));
    Row("    this door / the other", Spread(each(&RunFigures::otherMedianRatio), 2));
    Row("  CPU per key answered", Spread(each(&RunFigures::otherCpuPerKeyUs), 1, " us"));
    Row("    this door / the other", Spread(each(&RunFigures::otherCpuRatio), 2));
  }
  for (size_t kind = 0; s.screens > 0 && kind < kScreenKinds; ++kind) {
    std::vector<double> ms, cpuMs, bytes;
    for (const RunFigures& r : runs) {
      ms.push_back(r.screenMs[kind]);
      cpuMs.push_back(r.screenCpuMs[kind]);
      bytes.push_back(r.screenBytes[kind]);
    }
    std::string figure = std::string("key to the whole screen: ") + kScreens[kind].name;
    if (kind == kScoreBoard)
      Row(figure, Spread(ms, 2, " ms"), "<= 10 ms", Median(ms) <= 10);
    else
      Row(figure, Spread(ms, 2, " ms"));
    Row("  the door's CPU for it", Spread(cpuMs, 2, " ms"));
    Row("  its bytes", Spread(bytes, 0));
  }
  if (s.screens > 0)
    std::printf("    (the screens: a caller's socket, Nagle on, acknowledgements delayed)\n");
  std::vector<double> hwm = each(&RunFigures::hwmKb);
  Row("peak resident memory, one door (VmHWM)", Spread(hwm, 0, " kB"), "< 2048 kB",
      Median(hwm) < 2048);
  Row("  of it counted private", Spread(each(&RunFigures::privateKb), 0, " kB"));
  for (size_t k = 0; k < s.floors.size(); ++k) {
    std::vector<double> h, p;
    for (const RunFigures& r : runs) {
      h.push_back(r.floors[k].hwmKb);
      p.push_back(r.floors[k].privateKb);
    }
    Row("  empty C++ program, " + runs.front().floors[k].linked, Spread(h, 0, " kB"));
    Row("    of it counted private", Spread(p, 0, " kB"));
  }
  Row("  poll() echo program (C, libc only)", Spread(each(&RunFigures::pollHwmKb), 0, " kB"));
  Row("DOOR.SYS written back, exit code 0",
      std::to_string(back) + "/" + std::to_string(runs.size()), "all", back == runs.size());
}

void PrintTrace(const TraceFigures& t) {
  std::printf(
      "\nSystem calls, strace -c attached while %d keys (and their backspaces) were"
      " answered by each in turn\n",
      t.keys);
  Row("system calls per key answered, door", Fixed(t.doorCallsPerKey, 2), "<= 4",
      t.doorCallsPerKey <= 4);
  Row("  poll() echo program", Fixed(t.pollCallsPerKey, 2));
  std::printf("    (no OpenDoors door is measured here)\n");
  std::printf("\n  the door:\n%s\n  the poll() echo program:\n%s", t.doorSummary.c_str(),
              t.pollSummary.c_str());
  if (t.screens == 0) return;
  std::printf(
      "\nSystem calls per screen, strace -ttt attached for %d rounds of the screens (a call"
      " counts for the screen of the last key before it)\n",
      t.screens);
  for (size_t kind = 0; kind < t.screenCalls.size(); ++kind) {
    const ScreenCalls& calls = t.screenCalls[kind];
    Row(kScreens[kind].name, Fixed(calls.total, 2), "<= 3", calls.total <= 3);
    Row("  of them writes to the caller's line", Fixed(calls.lineWrites, 2));
    std::string names;
    for (const auto& [call, count] : calls.byName)
      names += (names.empty() ? "" : ", ") + call + " " + Fixed(count, 2);
    std::printf("    %s\n", names.c_str());
  }
}

void PrintWatch(const Settings& s, const std::vector<WatchFigures>& runs) {
  auto each = [&](double WatchFigures::*field) { return Each(runs, field); };
  std::printf(
      "\nOne door with a sysop attached to its local screen (a raw client on its attach socket"
      " that reads everything) against the same door unwatched\n  (%zu runs, median"
      " [lowest-highest]; a run: %d keys each way, in turn)\n",
      runs.size(), s.keys);
  Row("CPU per key answered, unwatched", Spread(each(&WatchFigures::cpuPerKeyUs), 1, " us"));
  Row("  watched", Spread(each(&WatchFigures::watchedCpuPerKeyUs), 1, " us"));
  std::vector<double> ratio = each(&WatchFigures::cpuRatio);
  Row("  watched / unwatched", Spread(ratio, 2), "<= 1.30", Median(ratio) <= 1.30);
  Row("key echo, median, unwatched", Spread(each(&WatchFigures::echoMedianUs), 1, " us"));
  Row("  watched", Spread(each(&WatchFigures::watchedEchoMedianUs), 1, " us"));
  Row("bytes to the sysop per key answered", Spread(each(&WatchFigures::bytesPerKey), 1));
  const WatchFigures& first = runs.front();
  if (!std::isnan(first.callsPerKey)) {
    Row("system calls per key (strace -c), unwatched", Fixed(first.callsPerKey, 2));
    Row("  watched", Fixed(first.watchedCallsPerKey, 2));
  }
}

void PrintIdle(const Settings& s, const IdleFigures& f) {
  std::printf(
      "\n%zu doors idle at a prompt for %d s beside %zu poll() echo programs (median"
      " [lowest-highest] over the programs; load average %s before, %s after)\n",
      f.doors, s.idleSeconds, f.doors, Fixed(f.loadBefore, 1).c_str(),
      Fixed(f.loadAfter, 1).c_str());
  Row("doors at the prompt", std::to_string(f.started) + "/" + std::to_string(f.doors), "all",
      f.started == f.doors);
  if (f.started != f.doors) return;
  if (f.keys > 0)
    std::printf(
        "    (every %d s a key, an \"x\" and its backspace, to each: %d in the window,"
        " their answers counted)\n",
        s.idleKeySeconds, f.keys);
  double wake = Median(f.wakeups);
  Row("wake-ups per second, door", Spread(f.wakeups, 3), "<= 0.02", wake <= 0.02);
  Row("  poll() echo program", Spread(f.pollWakeups, 3));
  if (!f.firstMinuteWakeups.empty()) {
    Row("  door, the first minute alone", Spread(f.firstMinuteWakeups, 3));
    Row("  poll() echo program, the first minute", Spread(f.pollFirstMinuteWakeups, 3));
  }
  double cpu = Median(f.cpuPercent);
  Row("idle CPU, share of one core, door", Spread(f.cpuPercent, 4, " %"), "< 0.03 %", cpu < 0.03);
  Row("  poll() echo program", Spread(f.pollCpuPercent, 4, " %"));
  Row("memory per door, proportional (PSS)", Spread(f.pssKb, 0, " kB"));
  Row("  poll() echo program", Spread(f.pollPssKb, 0, " kB"));
  Row("memory per door, private", Spread(f.privateKb, 0, " kB"));
  Row("  poll() echo program", Spread(f.pollPrivateKb, 0, " kB"));
  Row("DOOR.SYS written back, exit code 0",
      std::to_string(f.writtenBack) + "/" + std::to_string(f.doors), "all",
      f.writtenBack == f.doors);
}

void PrintScale(const Settings& s, const std::vector<ScaleFigures>& runs) {
  auto each = [&](double ScaleFigures::*field) { return Each(runs, field); };
  size_t started = 0, back = 0, total = 0;
  for (const ScaleFigures& r : runs) {
    started += r.started;
    back += r.writtenBack;
    total += r.doors;
  }
  std::printf(
      "\n%d doors at once beside %d poll() echo programs, each with its own socket (%zu run%s,"
      " median [lowest-highest]; %d keys to every door at once, then to every echo program;"
      " load average %s)\n",
      s.doors, s.doors, runs.size(), runs.size() == 1 ? "" : "s", s.scaleRounds,
      Spread(each(&ScaleFigures::load), 1).c_str());
  Row("doors started (reached the quit question)",
      std::to_string(started) + "/" + std::to_string(total), "all", started == total);
  if (started != total) return;
  Row("  all at the question after", Spread(each(&ScaleFigures::startSeconds), 2, " s"));
  Row("  first byte on the line, 99th percentile",
      Spread(each(&ScaleFigures::firstByteP99Ms), 2, " ms"));
  std::vector<double> p99 = each(&ScaleFigures::echoP99Ms);
  Row("key echo, 99th percentile", Spread(p99, 2, " ms"), "<= 10 ms", Median(p99) <= 10);
  Row("  poll() echo programs", Spread(each(&ScaleFigures::pollP99Ms), 2, " ms"));
  Row("  door / poll() echo", Spread(each(&ScaleFigures::p99Ratio), 2));
  Row("key echo, median", Spread(each(&ScaleFigures::echoMedianMs), 2, " ms"));
  Row("  poll() echo programs", Spread(each(&ScaleFigures::pollMedianMs), 2, " ms"));
  Row("  door / poll() echo", Spread(each(&ScaleFigures::medianRatio), 2));
  Row("key echo, slowest", Spread(each(&ScaleFigures::echoMaxMs), 2, " ms"));
  Row("  poll() echo programs", Spread(each(&ScaleFigures::pollMaxMs), 2, " ms"));
  Row("memory of all doors (PSS)", Spread(each(&ScaleFigures::sumPssMb), 1, " MB"));
  Row("  poll() echo programs", Spread(each(&ScaleFigures::pollSumPssMb), 1, " MB"));
  Row("DOOR.SYS written back, exit code 0", std::to_string(back) + "/" + std::to_string(total),
      "all", back == total);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s = ParseArguments(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  bool ownWork = s.work.empty();
  if (ownWork) {
    std::string templ = (fs::temp_directory_path() / "dvquest-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) Fail("mkdtemp");
    s.work = templ;
  }
  int code = 0;
  try {
    std::vector<RunFigures> single;
    for (int r = 1; r <= s.runs; ++r) {
      std::fprintf(stderr, "single run %d of %d ...\n", r, s.runs);
      single.push_back(SingleRun(s, r));
      const RunFigures& f = single.back();
      std::fprintf(stderr,
                   "  load %.1f; first byte %.2f ms (empty C++ %.2f ms), first question %.2f ms,"
                   " echo median %.1f us (poll() %.1f us), p99 %.1f us (%.1f us), CPU per key"
                   " %.1f us (%.1f us), score board %.2f ms, redraw %.2f ms\n",
                   f.load, f.firstByteMs, f.floors[0].firstByteMs, f.firstQuestionMs,
                   f.echoMedianUs, f.pollMedianUs, f.echoP99Us, f.pollP99Us, f.doorCpuPerKeyUs,
                   f.pollCpuPerKeyUs, f.screenMs[kScoreBoard], f.screenMs[kRedraw]);
    }
    TraceFigures trace;
    if (s.trace && s.runs > 0) {
      std::fprintf(stderr, "system calls under strace ...\n");
      trace = TraceRun(s);
      if (!trace.ran) std::fprintf(stderr, "  (no strace: left out)\n");
    }
    std::vector<WatchFigures> watch;
    for (int r = 1; r <= s.watchRuns; ++r) {
      std::fprintf(stderr, "watched run %d of %d ...\n", r, s.watchRuns);
      watch.push_back(WatchRun(s, r));
    }
    IdleFigures idle;
    if (s.idleDoors > 0) {
      std::fprintf(stderr, "%d doors idle for %d s ...\n", s.idleDoors, s.idleSeconds);
      idle = IdleRun(s);
    }
    std::vector<ScaleFigures> scale;
    for (int r = 1; s.doors > 0 && r <= s.scaleRuns; ++r) {
      std::fprintf(stderr, "scale run %d of %d (%d doors) ...\n", r, s.scaleRuns, s.doors);
      scale.push_back(ScaleRun(s, r));
    }
    utsname u{};
    ::uname(&u);
    std::printf("\nMachine: %ld cores online, %s %s %s; load average now %s\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), u.sysname, u.release, u.machine,
                Fixed(LoadAverage(), 1).c_str());
    std::printf("  %-54s %22s   %-10s\n", "figure", "measured", "goal");
    if (!single.empty()) PrintSingle(s, single);
    if (trace.ran) PrintTrace(trace);
    if (!watch.empty()) PrintWatch(s, watch);
    if (s.idleDoors > 0) PrintIdle(s, idle);
    if (!scale.empty()) PrintScale(s, scale);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "door_bench: %s\n", e.what());
    code = 1;
  }
  KillChildren();
  if (ownWork && !s.keepWork && code == 0) {
    std::error_code ec;
    fs::remove_all(s.work, ec);
  } else if (code != 0 || s.keepWork) {
    std::fprintf(stderr, "door_bench: the doors' directories are in %s\n", s.work.c_str());
  }
  return code;
}
