// Runs a command in a detached tmux session of a given size, for end-to-end tests
// of the built program at a real terminal: keys in with send-keys, the screen out
// with capture-pane.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class TmuxSession {
 public:
  // Starts `command` (run by /bin/sh in `directory`) in a new session.
  TmuxSession(const std::string& command, const std::string& directory, int columns = 80,
              int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available();

  // Literal text typed at the terminal.
  void Type(const std::string& text);
  // tmux key names: Enter, Up, F10, Escape ...
  void Keys(const std::string& keyNames);
  // The visible screen, one string per row.
  std::vector<std::string> Screen();
  // Waits until some row contains `text`; false on time-out.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // True once the command has ended (the pane is dead).
  bool Ended();
  bool WaitEnded(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // The command's exit status once ended, -1 before.
  int ExitStatus();
  // The process the pane runs (the command itself when it was started with exec).
  int PanePid();

 private:
  std::string Run(const std::string& tmuxArgs);
  std::string name_;
  std::string socket_;
};
