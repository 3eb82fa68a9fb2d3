/*
 * Plays a whole call from outside: it writes the drop files, starts the door as a child process on
 * a given descriptor, and acts as the caller at the other end. Bytes read from the door are
 * stripped of telnet commands where needed and fed to an emulated screen, and the waiting and
 * playing functions judge by that screen alone. The puzzle is solved from the screen too, by
 * trying digit assignments against the long division shown. Nothing reads in the background, so
 * the screen changes only while a wait or drain is running. The playing functions return an empty
 * string for success and otherwise a description with a dump of the screen.
 */
#include "tests/door_process.h"

#ifdef DVQUEST_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <regex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Splits text into its runs of capital letters; everything else separates, so "AB) CDE*" gives AB
// and CDE. The added blank flushes a run that reaches the end of the text.
std::vector<std::string> LetterRuns(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  for (char c : text + " ") {
    if (c >= 'A' && c <= 'Z') {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  return runs;
}

}  // namespace

// Writes both files in binary mode, so the CR LF line ends come out exactly as given. An empty
// `gameLine` adds no line at all to the configuration.
void WriteDoorFiles(const std::string& directory, const std::string& gameLine) {
  std::ofstream(directory + "/DVQUEST.CFG", std::ios::binary)
      << "DOOR.SYS\r\nTestBBS\r\nSam\r\nSysop\r\n"
      << gameLine << (gameLine.empty() ? "" : "\r\n");
  // The place of an entry is its meaning, one entry to a line; adding or removing one would shift
  // all that follow.
  const char* lines[] = {"COM1:",       "19200",
                         "8",           "1",
                         "19200",       "Y",
                         "N",           "Y",
                         "Y",           "JOHN SMITH",
                         "Springfield", "555-1234",
                         "555-5678",    "secret",
                         "100",         "12",
                         "12-31-93",    "3600",
                         "60",          "GR",
                         "24",          "N",
                         "1,2",         "1",
                         "12-31-99",    "42",
                         "Z",           "3",
                         "5",           "10",
                         "1024",        "01-01-70",
                         "C:\\BBS",     "C:\\BBS\\GEN",
                         "Sam Sysop",   "Johnny",
                         "00:00",       "Y",
                         "Y",           "Y",
                         "7",           "0",
                         "12-31-93",    "12:00",
                         "12:00",       "32768",
                         "5",           "10",
                         "20",          "Comment",
                         "0",           "0"};
  std::ofstream door(directory + "/DOOR.SYS", std::ios::binary);
  for (const char* l : lines) door << l << "\r\n";
}

// Returns the text of each entry without its time stamp. A line without a stamp, with a stray CR
// or LF in it, or without a closing CR LF comes back marked "not a log line: ", so a comparison
// with the expected entries fails and shows it. A missing file gives an empty list.
std::vector<std::string> CallLogEntries(const std::string& directory) {
  std::ifstream in(directory + "/Dvquest.LOG", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "2026-12-21T10:47:15+01:00 "
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d )");
  std::vector<std::string> entries;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    std::smatch found;
    // match_continuous ties the match to the start of the line; a stamp further in does not count.
    bool stamped = std::regex_search(line, found, stamp, std::regex_constants::match_continuous);
    bool plain =
        std::none_of(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; });
    entries.push_back(stamped && plain && end != std::string::npos ? line.substr(found.length())
                                                                   : "not a log line: " + line);
  }
  return entries;
}

DoorProcess::DoorProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const std::string& directory, int lineFd, const DoorStart& start) {
  const bool controllingTty = start.controllingTty;
  const int handleAt = start.handleAt, heldSignal = start.heldSignal, stderrFd = start.stderrFd;
  pid_ = ::fork();
  // The parent is done here; everything below runs in the child and ends in exec or _exit, so it
  // never returns into the test.
  if (pid_ != 0) return;
  ::setsid();
  // Blocked first and then raised, the signal stays pending. Both the mask and the pending signal
  // survive exec, so the door starts with it already waiting.
  if (heldSignal != 0) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, heldSignal);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    ::raise(heldSignal);
  }
  // Only a session leader without a terminal can take one, so this depends on the setsid above.
  if (controllingTty) ::ioctl(lineFd, TIOCSCTTY, 0);
  // Without a handle the line becomes standard input and output. With one it sits at that number
  // and both standard streams go to /dev/null. Clearing the flags there matters when the line
  // already has that number: dup2 then changes nothing, and a close-on-exec flag would remain.
  if (handleAt < 0) {
    ::dup2(lineFd, 0);
    ::dup2(lineFd, 1);
  } else {
    ::dup2(lineFd, handleAt);
    ::fcntl(handleAt, F_SETFD, 0);  // inherited, as a BBS leaves it
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
  }
  int err = stderrFd >= 0
                ? stderrFd
                : ::open((directory + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // When the line was handed over as descriptor 2, it must not be replaced by the error file.
  if (err >= 0 && handleAt != 2) ::dup2(err, 2);
  // Closes the originals of what was duplicated and whatever else came from the test. If the child
  // kept a copy of the caller's end, closing it in the test would not hang up the line.
  for (int fd = 3; fd < 256; ++fd)
    if (fd != handleAt) ::close(fd);
  // A failure here shows as exit code 126 and a failed exec as 127. A relative path to the binary
  // is looked up from the new directory.
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  for (const auto& [name, value] : start.environment) ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  ::_exit(127);
}

// Runs the check through the shell and returns its standard output. `arguments` goes in unquoted,
// so the shell splits it and obeys redirections in it; `runner` stands directly before the binary
// and needs its own trailing blank. If the directory cannot be entered, the binary is not run and
// the exit code is that of cd.
std::string RunCheckCommand(const std::string& directory, const std::string& arguments,
                            int& exitCode, const std::string& runner) {
  const std::string command =
      "cd '" + directory + "' && " + runner + DVQUEST_BINARY + " --check " + arguments;
  FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  const int status = ::pclose(out);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

DoorProcess::~DoorProcess() {
  // Only a child not yet reaped is killed: once Wait has collected it, its number may belong to
  // another process.
  if (pid_ > 0 && status_ == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Polls every 10 ms and remembers the status, so asking again after the end returns the same
// result at once. -1 stands for a timeout as well as for a door ended by a signal.
int DoorProcess::Wait(std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  while (status_ == -1) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = st;
      break;
    }
    // Tested after the look at the child, so even a timeout of zero checks once.
    if (Clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

CallerEnd::CallerEnd(int fd, bool telnet, bool answersProbe)
    : fd_(fd), telnet_(telnet), probeAnswered_(!answersProbe) {}

CallerEnd::~CallerEnd() {
  HangUp();
}

// May be called repeatedly: the descriptor is set to -1, which turns later typing and reading into
// no-ops and keeps the destructor from closing it twice.
void CallerEnd::HangUp() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void CallerEnd::Type(const std::string& bytes) {
  if (fd_ < 0) return;
  ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  (void)n;
}

// An unfinished command is kept in `pendingTelnet_`, so it may be cut between two reads. It ends
// at the second byte for 255 255 (one 255 for the screen) and for short commands such as 255 241,
// at the third for 255 251 1 and its kind, and at 255 240 for a subnegotiation opened by 255 250.
void CallerEnd::Take(const char* data, size_t length) {
  std::string shown;
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (!telnet_) {
      shown += static_cast<char>(c);
      continue;
    }
    // Telnet commands are the client's business, not the screen's.
    if (!pendingTelnet_.empty() || c == 255) {
      pendingTelnet_ += static_cast<char>(c);
      auto p = [&](size_t k) { return static_cast<unsigned char>(pendingTelnet_[k]); };
      if (pendingTelnet_.size() == 2 && p(1) == 255) {
        shown += '\xff';
        pendingTelnet_.clear();
      } else if (pendingTelnet_.size() == 2 && p(1) < 250) {
        pendingTelnet_.clear();
      } else if (pendingTelnet_.size() == 3 && p(1) >= 251) {
        pendingTelnet_.clear();
      } else if (pendingTelnet_.size() >= 2 && p(1) == 250 && pendingTelnet_.size() >= 4 &&
                 p(pendingTelnet_.size() - 2) == 255 && p(pendingTelnet_.size() - 1) == 240) {
        pendingTelnet_.clear();
      }
      continue;
    }
    shown += static_cast<char>(c);
  }
  transcript_ += shown;
  screen_.Feed(shown);
  // Searches the whole transcript, because the cursor position query may arrive in pieces. It is
  // answered once, with row 1, column 1.
  if (!probeAnswered_ && transcript_.find("\x1b[6n") != std::string::npos) {
    probeAnswered_ = true;
    Type("\x1b[1;1R");
  }
}

// False means that the line has ended. A timeout returns true, so callers have to watch the clock
// themselves.
bool CallerEnd::ReadSome(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[8192];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  // 0 is an orderly end; -1 is what a hung-up pty or a reset connection gives.
  if (n <= 0) return false;
  Take(buf, static_cast<size_t>(n));
  return true;
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool CallerEnd::ScreenHas(const std::string& text) const {
  for (int row = 1; row <= VtermScreen::kRows; ++row)
    if (screen_.Text(row).find(text) != std::string::npos) return true;
  return false;
}

bool CallerEnd::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  // The screen is checked before anything is read, so text left from an earlier step counts at
  // once. Callers that need a fresh screen drain first.
  while (!ScreenHas(text)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    // Reads in slices of at most 100 ms. When the line ends, what has already arrived still gets a
    // last look.
    if (!ReadSome(static_cast<int>(std::min<int64_t>(left.count(), 100)))) return ScreenHas(text);
  }
  return true;
}

// Keeps reading for the whole time, even through pauses, and stops early only when the line ends.
void CallerEnd::Drain(std::chrono::milliseconds time) {
  auto until = Clock::now() + time;
  while (Clock::now() < until && ReadSome(20)) {
  }
}

// Returns ten characters, the letter for digit d at index d and a blank for a digit without one,
// or "" when the board cannot be read or nothing fits.
std::string SolveBoard(const VtermScreen& screen) {
  // The divisor row holds ")": divisor before it, dividend after; the quotient
  // stands two rows above; the work lines follow below, product and remainder
  // in turn, under the dividend's columns.
  int divisorRow = 0;
  for (int row = 1; row <= 19 && divisorRow == 0; ++row)
    if (screen.Text(row, 25, 45).find(')') != std::string::npos) divisorRow = row;
  // The quotient is read two rows higher, so a bar above row 3 leaves no place for it.
  if (divisorRow < 3) return "";
  std::string divisorLine = screen.Text(divisorRow, 25, 45);
  size_t bar = divisorLine.find(')');
  std::vector<std::string> d = LetterRuns(divisorLine.substr(0, bar));
  std::vector<std::string> n = LetterRuns(divisorLine.substr(bar + 1));
  std::vector<std::string> q = LetterRuns(screen.Text(divisorRow - 2, 30, 45));
  if (d.size() != 1 || n.size() != 1 || q.size() != 1) return "";
  std::vector<std::string> work;
  for (int row = divisorRow + 1; row <= 19; ++row)
    for (const std::string& run : LetterRuns(screen.Text(row, 30, 45))) work.push_back(run);

  // Collects the distinct letters in the order met; a letter's index here picks its digit in each
  // permutation below. More than ten cannot stand for ten digits.
  std::string letters;
  for (const std::string* s : {&d[0], &n[0], &q[0]})
    for (char c : *s)
      if (letters.find(c) == std::string::npos) letters += c;
  for (const std::string& w : work)
    for (char c : w)
      if (letters.find(c) == std::string::npos) letters += c;
  if (letters.size() > 10) return "";
  // Digits the board marks "*" stand nowhere in the division.
  std::string absent(10, ' ');
  for (int row = 1; row <= 19; ++row) {
    std::string text = screen.Text(row);
    size_t at = text.find("Solution: [");
    // "Solution: [" is 11 characters long, so the ten places start at `at + 11`, and the index in
    // `absent` is the digit itself.
    if (at != std::string::npos && at + 21 <= text.size()) absent = text.substr(at + 11, 10);
  }

  std::array<int, 10> digits;
  // next_permutation reaches all 3628800 orders only from the sorted one. With fewer than ten
  // letters the same assignment comes up several times, twice for eight letters, which costs time
  // but does no harm.
  std::iota(digits.begin(), digits.end(), 0);
  int of[26];
  auto value = [&](const std::string& s) -> int64_t {
    // The -1 matches no real value, so the comparisons below reject it. A single letter may be 0,
    // as a remainder can be.
    if (s.size() > 1 && of[s[0] - 'A'] == 0) return -1;  // no leading zeros
    int64_t v = 0;
    for (char c : s) v = v * 10 + of[c - 'A'];
    return v;
  };
  do {
    bool allowed = true;
    for (size_t i = 0; i < letters.size(); ++i) {
      of[letters[i] - 'A'] = digits[i];
      allowed = allowed && absent[static_cast<size_t>(digits[i])] != '*';
    }
    // In a do-while loop, continue goes to the condition, so this moves on to the next
    // permutation.
    if (!allowed) continue;
    int64_t dv = value(d[0]), nv = value(n[0]), qv = value(q[0]);
    // The divisor's lower bound is tested first, which also keeps the division from meeting a
    // zero.
    if (dv < 1000 || nv < 1000000 || qv < 100 || nv / dv != qv) continue;
    if (work.empty() || value(work.back()) != nv - dv * qv) continue;
    // The products, one per nonzero quotient digit, in order.
    std::vector<int64_t> products;
    for (char c : q[0])
      if (of[c - 'A'] != 0) products.push_back(dv * of[c - 'A']);
    // Each nonzero quotient digit has two lines: its product at an even index and what is left
    // after it at the next odd one. A quotient of 204 gives four lines.
    bool fits = work.size() == 2 * products.size();
    for (size_t i = 0; fits && i < products.size(); ++i) fits = value(work[2 * i]) == products[i];
    if (!fits) continue;
    // The lines between the products, as long division brings the digits down.
    // Without them a digit that stands only there would be a guess.
    std::string dividend = std::to_string(nv);
    // Example: 1020007 / 5000 = 204. The first 7 - 3 + 1 = 5 digits give 10200, and taking away
    // 10000 leaves 200. Bringing down 0 gives 2000, whose quotient digit is 0 and has no lines;
    // bringing down 7 gives 20007, which has to be the second work line. Taking away 20000 leaves
    // the final 7.
    size_t taken = dividend.size() - q[0].size() + 1;
    int64_t partial = std::stoll(dividend.substr(0, taken));
    size_t product = 0;
    for (size_t j = 0; fits && j < q[0].size(); ++j) {
      if (j > 0) partial = partial * 10 + (dividend[taken++] - '0');
      int qd = of[q[0][j] - 'A'];
      if (qd == 0) continue;
      if (product > 0) fits = value(work[2 * product - 1]) == partial;
      partial -= dv * qd;
      ++product;
    }
    if (!fits) continue;
    std::string key(10, ' ');
    for (char c : letters) key[static_cast<size_t>(of[c - 'A'])] = c;
    return key;
  } while (std::next_permutation(digits.begin(), digits.end()));
  return "";
}

// The bar after each row shows where its text ends, blanks included.
std::string ScreenDump(const VtermScreen& screen) {
  std::string out;
  for (int r = 1; r <= VtermScreen::kRows; ++r) out += screen.Text(r) + "|\n";
  return out;
}

std::string PlayToWin(CallerEnd& caller) {
  std::string key = SolveBoard(caller.screen());
  if (key.empty()) return "no solution found for\n" + ScreenDump(caller.screen());
  for (int digit = 0; digit < 10; ++digit) {
    // A blank in the key is a digit without a letter, so there is nothing to enter for it.
    if (key[static_cast<size_t>(digit)] == ' ') continue;
    caller.Type(std::to_string(digit));
    if (!caller.WaitFor("Change to what letter?"))
      return "no letter question for " + std::to_string(digit) + ", key " + key + "\n" +
             ScreenDump(caller.screen());
    caller.Type(std::string(1, key[static_cast<size_t>(digit)]));
    // Gives the door time to redraw, since the next checks would otherwise judge the screen as it
    // was before the letter.
    caller.Drain(std::chrono::milliseconds(150));
    // Looked for before the main prompt, because the letter that completes the solution leads to
    // the win and not back to that prompt.
    if (caller.ScreenHas("You WON")) return "";
    if (!caller.WaitFor("What Number or Letter to change?"))
      return "no main prompt after " + std::to_string(digit) + "\n" + ScreenDump(caller.screen());
  }
  if (caller.WaitFor("You WON")) return "";
  return "no win with key " + key + "\n" + ScreenDump(caller.screen());
}

std::string PlayWholeCall(CallerEnd& caller, const std::string& instructions,
                          const std::string& name) {
  using std::chrono::milliseconds;
  // Gives "" when the text appears, so a step can be assigned and tested in one condition;
  // otherwise it names the missing text and shows the screen.
  auto expect = [&](const std::string& text) {
    return caller.WaitFor(text) ? "" : "no \"" + text + "\" on\n" + ScreenDump(caller.screen());
  };
  std::string failure = expect("Get Instructions? [y/N] >");
  if (failure.empty() && !caller.ScreenHas("===> The Game of Divquest <==="))
    failure = "no title on\n" + ScreenDump(caller.screen());
  // A failure this early also appends the raw transcript, which shows output that never made it
  // onto the screen.
  if (!failure.empty()) return failure + caller.transcript();
  caller.Type(instructions);
  if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
  if (!(failure = PlayToWin(caller)).empty()) return failure;
  if (!caller.ScreenHas("* Solution is Correct * You WON 500 Points *"))
    return "no win shown on\n" + ScreenDump(caller.screen());
  caller.Type("\r");
  if (!(failure = expect("Want another game? [Return=Y] >")).empty()) return failure;
  caller.Type("\r");
  if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
  // The prompt alone does not prove that the door has finished drawing; the pause lets the rest
  // arrive before the next key.
  caller.Drain(milliseconds(300));
  caller.Type("-");
  // The 500 points just won have to be in the score list, together with the caller's name.
  if (!(failure = expect("500")).empty()) return failure;
  if (!caller.ScreenHas(name))
    return "no " + name + " on the scores\n" + ScreenDump(caller.screen());
  caller.Type("\r");
  if (!(failure = expect("What Number or Letter to change?")).empty()) return failure;
  caller.Drain(milliseconds(300));
  caller.Type(".");
  if (!(failure = expect("Quit anyway?")).empty()) return failure;
  caller.Type("y\r");
  return expect("Thank you for using");
}

#endif
