/*
 * Keeps the one open line of the process and passes the door's serial calls on to it. Output takes
 * a detour: SendString collects it in a buffer, and FlushOutput hands that buffer to the line in
 * one piece. Text sent before a line exists is dropped, unless HoldUntilOpen was called first;
 * OpenPort then moves it into the same buffer. With no line open, the queries answer 0 and the
 * other calls do nothing.
 */
#include "serial/serial_port.h"

#include <poll.h>

#include <ctime>

#include "platform/platform.h"
#include "records/door_state.h"
#include "serial/charset_line.h"

namespace {

std::unique_ptr<LineBackend> line;
int64_t sendGiveUpMs = 60000;
bool holding = false;
std::string held;  // sent while holding, for the line once it opens
// What was sent since the door last waited: it goes out whole when the door is
// about to wait, or once it passes kGatherMost, so a screen is one write.
std::string gathered;
constexpr size_t kGatherMost = 8192;

class NoLine : public LineBackend {
 public:
  bool Usable() override { return true; }
  bool DataWaiting() override { return false; }
  int ReadByte() override { return -1; }
  void Send(std::string_view) override {}
  bool CarrierLost() override { return false; }
  void FlushInput() override {}
  void SetDtr(bool) override {}
  void Close() override {}
};

}  // namespace

std::unique_ptr<LineBackend> MakeNoLine() {
  return std::make_unique<NoLine>();
}

void OpenPort(int16_t port, int16_t& irqOrStatus, const PortSettings& settings) {
  const bool fossil = settings.useFossil == 1;
  // Taken before ClosePort, which empties the held text.
  std::string waiting = std::move(held);
  ClosePort();
  std::unique_ptr<LineBackend> opened = port == 0 ? MakeNoLine() : Os().OpenLine(port, fossil);
  // Without FOSSIL the caller's value is left as it was; port 0 with FOSSIL still gives 0x1954,
  // since NoLine is usable.
  if (fossil) irqOrStatus = opened->Usable() ? 0x1954 : 0;
  line = InCharset(std::move(opened), door.lineCharset);
  gathered = std::move(waiting);
}

void ClosePort() {
  holding = false;
  held.clear();
  // Must come before the line closes, or the last gathered text would be lost.
  FlushOutput();
  gathered.clear();
  if (line) {
    line->Close();
    line.reset();
  }
}

void HoldUntilOpen() {
  holding = true;
}

void FlushInput() {
  if (line) line->FlushInput();
}

int16_t DataWaiting() {
  return line && line->DataWaiting() ? 1 : 0;
}

int16_t ReadChar() {
  if (!line) return 0;
  int c = line->ReadByte();
  // No byte and a typed NUL both give 0; DataWaiting tells them apart.
  return c < 0 ? 0 : static_cast<int16_t>(c);
}

int16_t CarrierLost() {
  return line && line->CarrierLost() ? 1 : 0;
}

void WatchForHangUp(int64_t milliseconds) {
  LineWatch watch = line ? line->Watch() : LineWatch{};
  // POLLIN is not asked for, so typed keys don't end the wait; poll reports POLLHUP and POLLERR
  // even with no events requested.
  pollfd fds[2] = {{watch.inFd, POLLRDHUP, 0}, {watch.outFd, 0, 0}};
  if (watch.inFd < 0) {
    // Nothing to watch: a plain sleep, which a signal cuts short.
    timespec step{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000 * 1000000)};
    ::nanosleep(&step, nullptr);
    return;
  }
  const nfds_t count = watch.outFd >= 0 ? 2 : 1;
  if (::poll(fds, count, static_cast<int>(milliseconds)) <= 0) return;
  watch.inSeen = fds[0].revents;
  watch.outSeen = count == 2 ? fds[1].revents : 0;
  line->Watched(watch);
}

void SetDtr(int16_t on) {
  if (line) line->SetDtr(on != 0);
}

void SendString(const std::string& outText) {
  if (line) {
    gathered += outText;
    // With 8000 bytes gathered, 300 more make 8300, and all of them go out together.
    if (gathered.size() >= kGatherMost) FlushOutput();
  } else if (holding) {
    held += outText;
  }
}

void FlushOutput() {
  if (!line || gathered.empty()) return;
  line->Send(gathered);
  gathered.clear();
}

bool OutputGathered() {
  return !gathered.empty();
}

LineBackend* CurrentLine() {
  return line.get();
}

void InstallLine(std::unique_ptr<LineBackend> newLine) {
  ClosePort();
  line = InCharset(std::move(newLine), door.lineCharset);
}

void SetSendGiveUpMs(int64_t milliseconds) {
  sendGiveUpMs = milliseconds;
}
int64_t SendGiveUpMs() {
  return sendGiveUpMs;
}
