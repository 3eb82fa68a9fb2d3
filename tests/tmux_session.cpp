/*
 * Drives a program inside a private tmux server by building shell command lines and reading back
 * what tmux prints. The constructor starts the session, input goes in as key events, and the
 * screen and pane state are polled by fresh tmux calls. Those calls share one socket and session
 * name, and their errors are dropped, so a failed call shows up as empty output.
 */
#include "tests/tmux_session.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

// Closes the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s' and the shell
// reads one word.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

}  // namespace

bool TmuxSession::Available() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& directory, int columns,
                         int rows) {
  static int counter = 0;
  // Process id plus counter keeps names apart between test processes and between sessions within
  // one process.
  name_ = "dvq" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  socket_ = "dvquest-test-" + name_;
  // The command is quoted twice: popen's shell strips the outer layer, and the shell inside the
  // pane reads the inner one. The empty config keeps a user's tmux settings out.
  Run("-f /dev/null new-session -d -s " + name_ + " -x " + std::to_string(columns) + " -y " +
      std::to_string(rows) + " -c " + Quote(directory) + " " +
      Quote("cd " + Quote(directory) + " && " + command));
  // Keeps the dead pane, so its last screen and exit status can still be read.
  Run("set-option -t " + name_ + " remain-on-exit on");
  Run("set-option -t " + name_ + " status off");
}

TmuxSession::~TmuxSession() {
  // Ends only this object's server, since the socket is its own.
  Run("kill-server");
}

std::string TmuxSession::Run(const std::string& tmuxArgs) {
  return Capture("tmux -L " + socket_ + " " + tmuxArgs + " 2>/dev/null");
}

void TmuxSession::Type(const std::string& text) {
  // With -l, "Enter" is typed as five letters instead of pressing the key.
  Run("send-keys -t " + name_ + " -l " + Quote(text));
}

void TmuxSession::Keys(const std::string& keyNames) {
  // Left unquoted so that the shell splits several key names into separate arguments.
  Run("send-keys -t " + name_ + " " + keyNames);
}

std::vector<std::string> TmuxSession::Screen() {
  std::istringstream in(Run("capture-pane -p -t " + name_));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  // Looks at least once, even with a zero timeout. Text that wraps across two rows is not matched.
  do {
    for (const std::string& row : Screen())
      if (row.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool TmuxSession::Ended() {
  // Tests for a leading 1, because the output ends in a newline; empty output counts as not ended.
  return Run("display-message -p -t " + name_ + " '#{pane_dead}'").rfind("1", 0) == 0;
}

bool TmuxSession::WaitEnded(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

int TmuxSession::ExitStatus() {
  if (!Ended()) return -1;
  std::string s = Run("display-message -p -t " + name_ + " '#{pane_dead_status}'");
  return s.empty() ? -1 : std::atoi(s.c_str());
}

int TmuxSession::PanePid() {
  std::string s = Run("display-message -p -t " + name_ + " '#{pane_pid}'");
  return s.empty() ? -1 : std::atoi(s.c_str());
}
