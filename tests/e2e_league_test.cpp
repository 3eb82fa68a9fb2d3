// The league over the boards' real mailer: a hub and two members, each a door
// directory with its own binkd on loopback (own port, directories, passwords),
// started here and stopped by their process ids. Callers play on the members;
// binkd carries their snapshots to the hub and the league table back, running
// `dvquest --league-import` on every file that arrives.
#ifdef DVQUEST_HAVE_VTERM

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/door_process.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kBinkd = "/usr/sbin/binkd";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A loopback port nobody listens on at the moment.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// A program of the test's own, stopped by its id when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      FILE* out = std::freopen(log.c_str(), "a", stdout);
      if (out != nullptr) ::dup2(::fileno(stdout), 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // binkd forks a client manager that outlives its parent: the whole process
  // group (its id is the child's) goes, not only the child.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(100ms);
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }
  // Waits for the exit; false when it had to be stopped after `limit`.
  bool Finish(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    Stop();
    return false;
  }

 private:
  pid_t pid_ = -1;
};

struct Board {
  std::string name;     // the directory's and binkd's name
  std::string address;  // 2:250/n
  std::string board;    // as the league shows it
  int port = 0;
  fs::path dir;
  fs::path Bink(const std::string& sub) const { return dir / "bink" / sub; }
};

// Waits for `done`, checking every 100 ms, at most `limit`.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class LeagueOverBinkd : public ::testing::Test {
 protected:
  LeagueOverBinkd() {
    hub_ = {"hub", "2:250/0", "Hub BBS", FreePort(), root_.path() / "hub"};
    alpha_ = {"alpha", "2:250/1", "Alpha BBS", FreePort(), root_.path() / "alpha"};
    beta_ = {"beta", "2:250/2", "Beta BBS", FreePort(), root_.path() / "beta"};
  }

  void SetUp() override {
    if (!fs::exists(kBinkd)) GTEST_SKIP() << "binkd is not installed (scripts/bootstrap.sh installs it)";
    for (Board* b : {&hub_, &alpha_, &beta_}) Prepare(*b);
    WriteFile(hub_.dir / "roster.txt", "# the league's members\n2:250/1 Alpha BBS\n2:250/2 Beta BBS\n");
    // binkd: the hub knows both members by their passwords, each member the hub.
    WriteBinkd(hub_, {{alpha_, "alphapw"}, {beta_, "betapw"}});
    WriteBinkd(alpha_, {{hub_, "alphapw"}});
    WriteBinkd(beta_, {{hub_, "betapw"}});
    for (Board* b : {&hub_, &alpha_, &beta_}) Start(*b);
  }

  void TearDown() override {
    binkds_.clear();  // stopped by their ids, also when a check failed
    if (HasFailure()) {
      for (Board* b : {&hub_, &alpha_, &beta_}) {
        std::string log = ReadFile(b->Bink("binkd.log"));
        std::cerr << "--- " << b->name << " binkd.log (end)\n"
                  << log.substr(log.size() > 6000 ? log.size() - 6000 : 0) << "\n"
                  << ReadFile(b->Bink("exec.log"));
      }
    }
  }

  void Prepare(Board& b) {
    for (const char* sub : {"in", "insecure", "out", "tmp"}) fs::create_directories(b.Bink(sub));
    WriteDoorFiles(b.dir.string());
    std::string league = "# the test's league\nleague = Loopback League\naddress = " + b.address +
                         "\nboard = " + b.board + "\noutbound = " + b.Bink("out").string() +
                         "\ninbound = " + b.Bink("in").string() + "\n";
    league += b.name == "hub" ? "role = hub\nroster = roster.txt\nceiling = 5000\n"
                              : "role = member\nhub = 2:250/0\n";
    WriteFile(b.dir / "dvquest-league.conf", league);
  }

  void WriteBinkd(const Board& b, const std::vector<std::pair<Board, std::string>>& nodes) {
    std::string c = "domain fidonet " + b.Bink("out").string() + " 2\naddress " + b.address +
                    "@fidonet\nsysname \"" + b.board + "\"\nsysop \"test\"\nlocation \"loopback\"\n"
                    "nodeinfo 115200,TCP,BINKP\nlisten 127.0.0.1:" + std::to_string(b.port) +
                    "\nbindaddr 127.0.0.1\ncall-delay 1\nrescan-delay 1\ntimeout 20\n"
                    "inbound " + b.Bink("in").string() + "\ninbound-nonsecure " +
                    b.Bink("insecure").string() + "\ntemp-inbound " + b.Bink("tmp").string() +
                    "\nlog " + b.Bink("binkd.log").string() + "\nloglevel 4\nconlog 0\n"
                    "pid-file " + b.Bink("binkd.pid").string() + "\n";
    for (const auto& [node, password] : nodes)
      c += "node " + node.address + "@fidonet 127.0.0.1:" + std::to_string(node.port) + " " +
           password + "\n";
    c += "exec \"cd " + b.dir.string() + " && " + DVQUEST_BINARY +
         " --league-import --from *A0 --secure *P *F >> " + b.Bink("exec.log").string() +
         " 2>&1\" *.dql *.dql.*\n";
    WriteFile(b.Bink("binkd.conf"), c);
  }

  void Start(const Board& b) {
    binkds_.push_back(
        std::make_unique<Child>(std::vector<std::string>{kBinkd, "-q", b.Bink("binkd.conf").string()},
                                b.Bink("console.log")));
  }

  // One caller's call on a board: a win (500 points), the "-" command, both top
  // tens; `league` a check of the league screen ("" when the board has none).
  std::string Call(const Board& b, const std::string& name,
                   const std::function<std::string(const VtermScreen&)>& league) {
    std::string door = ReadFile(b.dir / "DOOR.SYS");
    size_t at = door.find("JOHN SMITH");
    if (at == std::string::npos) at = door.find(lastName_[b.name]);
    door.replace(at, door.find('\r', at) - at, name);
    lastName_[b.name] = name;
    WriteFile(b.dir / "DOOR.SYS", door);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return "no socketpair";
    DoorProcess process(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, b.dir.string(), pair[0]);
    ::close(pair[0]);
    CallerEnd caller(pair[1], false);
    auto expect = [&](const std::string& text) {
      return caller.WaitFor(text) ? "" : "no \"" + text + "\" on\n" + ScreenDump(caller.screen());
    };
    std::string failure = expect("Get Instructions? [y/N] >");
    if (!failure.empty()) return failure;
    caller.Type("n");
    if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
    if (!(failure = PlayToWin(caller)).empty()) return failure;
    caller.Type("\r");
    if (!(failure = expect("Want another game? [Return=Y] >")).empty()) return failure;
    caller.Type("\r");
    if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
    caller.Drain(300ms);
    caller.Type("-");
    if (!(failure = expect("Divquest Top Ten Scores")).empty()) return failure;
    caller.Drain(200ms);
    caller.Type("\r");
    if (league) {
      if (!(failure = expect("Divquest League Top Ten: Loopback League")).empty()) return failure;
      caller.Drain(200ms);
      if (!(failure = league(caller.screen())).empty()) return failure + ScreenDump(caller.screen());
      caller.Type("\r");
    }
    if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
    caller.Drain(300ms);
    caller.Type(".");
    if (!(failure = expect("Quit anyway?")).empty()) return failure;
    caller.Type("y\r");
    if (!(failure = expect("Thank you for using")).empty()) return failure;
    caller.HangUp();
    return process.Wait(5000ms) == 0 ? "" : "the door did not end well";
  }

  // The names in a board's kept league table.
  std::string TableOf(const Board& b) { return ReadFile(b.dir / "dvquest-league/table"); }

  bool TablesHold(const std::vector<std::string>& names) {
    for (const Board* b : {&alpha_, &beta_}) {
      std::string t = TableOf(*b);
      for (const std::string& n : names)
        if (t.find(n) == std::string::npos) return false;
    }
    return true;
  }

  // Runs dvquest with these words in a directory; its exit code.
  int Dvquest(const fs::path& dir, const std::string& words, std::string* out = nullptr) {
    std::string command = "cd " + dir.string() + " && " + DVQUEST_BINARY + " " + words +
                          " > " + (root_.path() / "run.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    if (out != nullptr) *out = ReadFile(root_.path() / "run.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The hub's league state (kept snapshots and its table) as it stands.
  std::string HubState() {
    std::string s;
    for (const char* f : {"dvquest-league/boards/2-250-1-0", "dvquest-league/boards/2-250-2-0",
                          "dvquest-league/table", "dvquest-league/sequence"})
      s += ReadFile(hub_.dir / f) + "|";
    return s;
  }

  TempDir root_;
  Board hub_, alpha_, beta_;
  std::vector<std::unique_ptr<Child>> binkds_;
  std::map<std::string, std::string> lastName_;
};

auto Shows(std::vector<std::string> texts) {
  return [texts](const VtermScreen& s) -> std::string {
    std::string all;
    for (int r = 1; r <= VtermScreen::kRows; ++r) all += s.Text(r) + "\n";
    for (const std::string& t : texts)
      if (all.find(t) == std::string::npos) return "the league screen lacks \"" + t + "\"\n";
    return "";
  };
}

TEST_F(LeagueOverBinkd, BothMembersSeeBothBoardsAndALostSnapshotIsRepaired) {
  ASSERT_EQ(Call(alpha_, "ANN ARCHER", Shows({"No league scores have arrived yet."})), "");
  ASSERT_EQ(Call(beta_, "BOB BAKER", Shows({})), "");
  ASSERT_TRUE(Eventually([&] { return TablesHold({"Ann Archer", "Bob Baker"}); }))
      << "alpha: " << TableOf(alpha_) << "\nbeta: " << TableOf(beta_);
  // The league screen after the board's own: rank, name, board, score.
  ASSERT_EQ(Call(alpha_, "CY COLE",
                 Shows({" 1. Ann Archer                   Alpha BBS                    500",
                        "Bob Baker                    Beta BBS                     500"})),
            "");
  EXPECT_NE(ReadFile(beta_.dir / "LEAGUE.BLT").find("Bob Baker"), std::string::npos);
  EXPECT_NE(ReadFile(beta_.dir / "LEAGUEG.BLT").find("Ann Archer"), std::string::npos);

  // Beta's mailer is down; its next snapshot is lost on the way (gone from the
  // outbound); the one after repairs it, holding the whole top ten.
  binkds_[2]->Stop();
  ASSERT_EQ(Call(beta_, "DI DUNN", Shows({})), "");
  for (const fs::directory_entry& e : fs::directory_iterator(beta_.dir / "dvquest-league/out"))
    fs::remove(e.path());
  ASSERT_EQ(Call(beta_, "ED EVANS", Shows({})), "");
  Start(beta_);
  EXPECT_TRUE(Eventually([&] { return TablesHold({"Di Dunn", "Ed Evans", "Cy Cole"}); }))
      << TableOf(alpha_);
  std::string status;
  EXPECT_EQ(Dvquest(hub_.dir, "--league-status", &status), 0);
  EXPECT_NE(status.find("2:250/2        Beta BBS                 sequence 3"), std::string::npos)
      << status;
}

TEST_F(LeagueOverBinkd, ForgedAndPosingFilesAreRefusedAndChangeNothing) {
  ASSERT_EQ(Call(alpha_, "ANN ARCHER", Shows({})), "");
  ASSERT_TRUE(Eventually([&] { return TablesHold({"Ann Archer"}); })) << TableOf(alpha_);
  std::this_thread::sleep_for(1500ms);  // the tables' sessions are over
  const std::string before = HubState();
  const std::string snapshot =
      "DVQUEST LEAGUE SNAPSHOT 1\nleague\tLoopback League\nfrom\t2:250/1\nboard\tAlpha BBS\n"
      "sequence\t99\ntime\t0\nentry\t5000\tMallory\n" +
      [] {
        std::string rest;
        for (int i = 0; i < 9; ++i) rest += "entry\t0\tNO NAME\n";
        return rest;
      }() + "end\n";

  // A forger's mailer: as Alpha with a wrong password (binkd refuses the
  // session), and as a board the hub has no password for (its file lands in the
  // non-secure inbound, where the import never takes it).
  struct Forger {
    std::string address, password, says;
  } forgers[] = {{"2:250/1", "guessed", "refused"}, {"2:250/9", "-", "no password"}};
  for (const Forger& f : forgers) {
    Board rogue{"rogue", f.address, "Rogue", FreePort(), root_.path() / ("rogue" + f.address.substr(6))};
    for (const char* sub : {"in", "insecure", "out", "tmp"}) fs::create_directories(rogue.Bink(sub));
    WriteFile(rogue.Bink("forged.dql"), snapshot);
    WriteFile(rogue.Bink("out/00fa0000.flo"), rogue.Bink("forged.dql").string() + "\n");
    WriteBinkd(rogue, {{hub_, f.password}});
    Child poll({kBinkd, "-q", "-p", "-P", "2:250/0", rogue.Bink("binkd.conf").string()},
               rogue.Bink("console.log"));
    EXPECT_TRUE(poll.Finish(20s));
  }
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(hub_.Bink("exec.log")).find("the session had no password") != std::string::npos;
  })) << ReadFile(hub_.Bink("exec.log"));
  EXPECT_FALSE(fs::exists(hub_.Bink("in/forged.dql")));

  // Alpha itself, with its password, carrying a snapshot that says it is Beta.
  std::string posing = snapshot;
  posing.replace(posing.find("2:250/1"), 7, "2:250/2");
  WriteFile(alpha_.dir / "posing/s2-250-2-0-99.dql", posing);
  WriteFile(alpha_.Bink("out/00fa0000.flo"), "^" + (alpha_.dir / "posing/s2-250-2-0-99.dql").string() + "\n");
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(hub_.Bink("exec.log")).find("but the session was with 2:250/1") != std::string::npos;
  })) << ReadFile(hub_.Bink("exec.log"));
  EXPECT_EQ(HubState(), before);
  std::string status;
  EXPECT_EQ(Dvquest(hub_.dir, "--league-status", &status), 0);
  EXPECT_NE(status.find("forged.dql: the session had no password"), std::string::npos) << status;
  EXPECT_NE(status.find("s2-250-2-0-99.dql: says it is from 2:250/2"), std::string::npos);
}

// Many imports at once, as binkd runs one per file: every board is kept.
TEST_F(LeagueOverBinkd, ConcurrentImportsLoseNothing) {
  binkds_.clear();
  std::string league = ReadFile(hub_.dir / "dvquest-league.conf");
  league.replace(league.find("ceiling = 5000"), 14, "ceiling = 8000");
  WriteFile(hub_.dir / "dvquest-league.conf", league);
  std::string roster;
  for (int n = 1; n <= 16; ++n) roster += "2:250/" + std::to_string(n) + " Board " + std::to_string(n) + "\n";
  WriteFile(hub_.dir / "roster.txt", roster);
  std::vector<std::unique_ptr<Child>> imports;
  for (int n = 1; n <= 16; ++n) {
    std::string from = "2:250/" + std::to_string(n);
    std::string text = "DVQUEST LEAGUE SNAPSHOT 1\nleague\tLoopback League\nfrom\t" + from +
                       "\nboard\tB\nsequence\t1\ntime\t0\nentry\t" + std::to_string(500 * n) +
                       "\tCaller " + std::to_string(n) + "\n";
    for (int i = 0; i < 9; ++i) text += "entry\t0\tNO NAME\n";
    fs::path file = hub_.Bink("in/s2-250-" + std::to_string(n) + "-0-1.dql");
    WriteFile(file, text + "end\n");
    imports.push_back(std::make_unique<Child>(
        std::vector<std::string>{"/bin/sh", "-c", "cd " + hub_.dir.string() + " && exec " +
                                 DVQUEST_BINARY + " --league-import --from " + from + " " +
                                 file.string()},
        root_.path() / "imports.log"));
  }
  for (auto& i : imports) EXPECT_TRUE(i->Finish(20s));
  for (int n = 1; n <= 16; ++n)
    EXPECT_TRUE(fs::exists(hub_.dir / ("dvquest-league/boards/2-250-" + std::to_string(n) + "-0")))
        << n << ReadFile(root_.path() / "imports.log");
  std::string table = ReadFile(hub_.dir / "dvquest-league/table");
  EXPECT_NE(table.find("Caller 16"), std::string::npos);
  EXPECT_NE(table.find("Caller 7"), std::string::npos);
  EXPECT_EQ(table.find("Caller 6\n"), std::string::npos);  // eleventh best
  EXPECT_EQ(ReadFile(hub_.dir / "dvquest-league/sequence"), "16\n");
}

// A board without a league file: the call as always, and no file of the league.
TEST_F(LeagueOverBinkd, ABoardWithoutALeagueFileIsAsBefore) {
  binkds_.clear();
  Board plain{"plain", "", "", 0, root_.path() / "plain"};
  fs::create_directories(plain.dir);
  WriteDoorFiles(plain.dir.string());
  ASSERT_EQ(Call(plain, "ANN ARCHER", nullptr), "");
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(plain.dir))
    files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"DOOR.SYS", "DVQUEST.CFG", "Dvquest.BLT", "Dvquest.BUL",
                                          "Dvquest.LCK", "Dvquest.LOG", "DvquestG.BLT",
                                          "stderr.txt"}));
  EXPECT_EQ(ReadFile(plain.dir / "stderr.txt"), "");
}

}  // namespace

#endif
