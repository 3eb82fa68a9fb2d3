#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/attach_console.h"
#include "platform/call_log.h"
#include "platform/carrier_event.h"
#include "platform/line_backend.h"
#include "platform/pc_font.h"
#include "platform/sysop_notice.h"
#include "platform/sysop_terminal.h"
#include "platform/terminal_console.h"
#include "platform/text.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnEndingSignal(int sig) {
  RaiseCarrierEvent(CarrierCause::Signal, sig);
  if (signalPipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(signalPipe[1], &b, 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  RestoreTerminalFromSignal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &fatal, nullptr);
  // A starter that held these signals back across exec (the race-free way to
  // start a program) gets them delivered now, to the handler; before the wake-up
  // pipe is there, a signal only raises the event.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&ending, sig);
  ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

void InstallSignalHandling() {
  InstallSignalHandlers();
  if (signalPipe[0] >= 0) return;
  int made[2] = {-1, -1};
  if (::pipe2(made, O_CLOEXEC | O_NONBLOCK) == 0) {
    signalPipe[0] = made[0];
    signalPipe[1] = made[1];
  }
}

namespace {

class RealClock : public Clock {
 public:
  RealClock() { DoorMs(); }  // the door's time of day starts with the program
  int64_t SteadyMs() override { return MonotonicMs(); }
  LocalTime Now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // The input loop asks for the time several times a turn; the time of day
    // changes only with the second, so it is worked out once a second.
    if (ts.tv_sec != second_) {
      second_ = ts.tv_sec;
      std::tm tm{};
      ::localtime_r(&ts.tv_sec, &tm);
      time_.year = tm.tm_year + 1900;
      time_.month = tm.tm_mon + 1;
      time_.day = tm.tm_mday;
      time_.hour = tm.tm_hour;
      time_.minute = tm.tm_min;
      time_.second = tm.tm_sec;
    }
    LocalTime t = time_;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
  }
  int64_t UtcSeconds() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  }
  void Sleep(int64_t milliseconds) override {
    if (milliseconds <= 0) return;
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>((milliseconds % 1000) * 1000000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }

 private:
  time_t second_ = -1;
  LocalTime time_;  // the time of day at second_
};

// The sysop's terminal when the door knows it is his (sysop_terminal.h);
// otherwise the local screen is kept for a sysop who attaches: the terminal is
// the caller's line, may be the caller's, or there is none (inetd, systemd).
// Without `take` the terminal is only judged, never taken.
std::unique_ptr<Console> MakeConsole(const std::string& commandLine, bool take,
                                     DoorTerminal& terminal) {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  terminal = ClassifyDoorTerminal(commandLine, tty, std::getenv(kSysopTerminalSetting));
  if (take && terminal == DoorTerminal::Sysops) return MakeTerminalConsole(tty);
  if (tty >= 0) ::close(tty);
  return take ? MakeAttachConsole() : MakeHeadlessConsole();
}

}  // namespace

LinuxPlatform::LinuxPlatform(int argc, char** argv, LineWiring line, bool takeTerminal)
    : line_(line) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine_ += ' ';
    commandLine_ += argv[i];
  }
  InstallSignalHandling();  // main has done it already; a program without main's help too
  clock_ = std::make_unique<RealClock>();
  files_ = MakeRealFileSystem();
  console_ = MakeConsole(commandLine_, takeTerminal, terminal_);
  headless_ = takeTerminal && terminal_ != DoorTerminal::Sysops;
}

LinuxPlatform::~LinuxPlatform() {
  if (console_) console_->Restore();
}

int LinuxPlatform::Run(const std::function<void()>& program) {
  SetPlatform(this);
  auto giveBack = [this] {
    if (line_.release != nullptr) line_.release();
    console_->Present();
    console_->Restore();
    SetPlatform(nullptr);
  };
  int code = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
  } catch (...) {
    giveBack();  // the terminals come back even on a failure nobody handled
    throw;
  }
  giveBack();
  return code;
}

void LinuxPlatform::LeaveLocalTerminal() {
  if (terminal_ != DoorTerminal::Sysops) return;  // the screen is the attached sysop's already
  console_->Restore();
  console_ = MakeAttachConsole();
  terminal_ = DoorTerminal::None;  // no keys, no shell there from now on
  headless_ = true;
  waitSet_.Renew();  // the terminal's descriptor is no longer watched
}

std::optional<std::string> LinuxPlatform::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void LinuxPlatform::DosVersion(int16_t& major, int16_t& minor) {
  major = 6;
  minor = 22;
}

std::unique_ptr<LineBackend> LinuxPlatform::OpenLine(int16_t port, bool fossil) {
  return line_.open != nullptr ? line_.open(port, fossil) : nullptr;
}

void LinuxPlatform::WaitForInput(LineWatch& line, int32_t seconds) {
  line.inSeen = line.outSeen = 0;
  console_->Present();
  if (console_->KeyTakenIn()) return;
  // The wait ends at the start of a second of the door's time of day; `endsAt`
  // names it, so that turns waiting for the same second share one timer.
  int64_t now = clock_->DoorMs();
  int64_t timeout = seconds <= 0 ? 0 : 1000 - now % 1000 + (seconds - 1) * 1000LL;
  int64_t endsAt = now + timeout;
  Wait(line, timeout, endsAt, true, true);
}

int64_t LinuxPlatform::WaitAtMost(LineWatch& line, int64_t milliseconds, bool lineInput,
                                  bool localKeys) {
  line.inSeen = line.outSeen = 0;
  console_->Present();
  if (milliseconds <= 0 || (localKeys && console_->KeyTakenIn())) return 0;
  int64_t start = clock_->SteadyMs();
  Wait(line, milliseconds, -1, lineInput, localKeys);
  return clock_->SteadyMs() - start;
}

void LinuxPlatform::Wait(LineWatch& line, int64_t timeout, int64_t endsAt, bool lineInput,
                         bool localKeys) {
  if (localKeys) {
    int64_t due = console_->KeyDecisionMs();
    if (due >= 0 && due < timeout) {
      timeout = due;
      endsAt = -1;
    }
  }
  int64_t held = console_->HeldOutputMs();
  if (held >= 0 && held < timeout) {
    timeout = held;
    endsAt = -1;
  }
  // The line's hang-up is seen here, in the wait itself (POLLRDHUP, POLLHUP,
  // POLLERR), so the turns of the input loop ask the line nothing of their own.
  if (line.opening != lineOpening_) {
    lineOpening_ = line.opening;
    waitSet_.Renew();
  }
  waitSet_.Begin();
  int lineIn = waitSet_.Add(line.inFd, lineInput ? POLLIN | POLLRDHUP : POLLRDHUP);
  int lineOut = waitSet_.Add(line.outFd, 0);
  int keys = waitSet_.Add(localKeys ? console_->InputFd() : -1, POLLIN);
  waitSet_.Add(console_->HeldOutputFd(), POLLOUT);
  int attach = waitSet_.Add(console_->AttachFd(), POLLIN);
  int signal = waitSet_.Add(signalPipe[0], POLLIN);
  int ready = waitSet_.Wait(static_cast<int>(timeout), endsAt);
  // The signal pipe is drained only when a signal came (the wait interrupted, or
  // the pipe readable): a key's way to its echo takes no extra read.
  bool signalled = ready < 0 || (signal >= 0 && waitSet_.Seen(signal) != 0);
  if (signalled && signal >= 0) {
    char drain[16];
    while (::read(signalPipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (ready <= 0) return;
  if (lineIn >= 0) line.inSeen = waitSet_.Seen(lineIn);
  if (lineOut >= 0) line.outSeen = waitSet_.Seen(lineOut);
  if (keys >= 0 && waitSet_.Seen(keys) != 0) console_->TakeInput();
  if (attach >= 0 && waitSet_.Seen(attach) != 0) {
    console_->TakeAttach();
    waitSet_.Renew();  // the sysop's descriptor may be new under an old number
  }
}

bool LinuxPlatform::RunShell() {
  if (!console_->SuspendForShell()) return false;
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  pid_t pid = ::fork();
  bool ran = false;
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(shell, shell, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  }
  console_->ResumeAfterShell();
  return ran;
}

const Font8x8* LinuxPlatform::PcFont() {
  if (!fontTried_) {
    fontTried_ = true;
    font_ = LoadPcFont();
  }
  return font_.get();
}

void LinuxPlatform::TellSysop(const std::string& line) {
  if (headless_) TellHeadlessSysop(line);
}

void LinuxPlatform::LogCall(const std::string& entry) {
  const std::string plain = PlainNoticeLine(entry);
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t{.year = tm.tm_year + 1900,
              .month = tm.tm_mon + 1,
              .day = tm.tm_mday,
              .hour = tm.tm_hour,
              .minute = tm.tm_min,
              .second = tm.tm_sec};
  const CallLogFiles files;
  std::string failed =
      AppendCallLogLine(files, CallLogStamp(t, static_cast<int32_t>(tm.tm_gmtoff)) + " " + plain);
  SystemLogLine(LOG_INFO, plain);
  if (failed.empty() || callLogFailed_) return;
  callLogFailed_ = true;
  TellHeadlessSysop("the call log cannot be written (" + failed +
                    "); the calls go on without it: let the door's user create and write " +
                    files.path + " in the door's directory");
}
