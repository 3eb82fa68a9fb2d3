#include "serial/serial_port.h"

#include <csignal>

#include "platform/platform.h"

namespace {

std::unique_ptr<LineBackend> line;
volatile std::sig_atomic_t carrierEvent = 0;
int64_t sendGiveUpMs = 60000;
bool (*sendWaitCheck)() = nullptr;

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

void OpenPort(int16_t port, int16_t& irqOrStatus, int16_t /*dataBits*/, int16_t /*parity*/,
              int32_t /*speed*/, int16_t /*flowControl*/, int16_t useFossil) {
  ClosePort();
  std::unique_ptr<LineBackend> opened =
      port == 0 ? MakeNoLine() : Os().OpenLine(port, useFossil == 1);
  if (useFossil == 1) irqOrStatus = opened->Usable() ? 0x1954 : 0;
  line = std::move(opened);
}

void ClosePort() {
  if (line) {
    line->Close();
    line.reset();
  }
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
  return c < 0 ? 0 : static_cast<int16_t>(c);
}

int16_t CarrierLost() {
  return line && line->CarrierLost() ? 1 : 0;
}

void SetDtr(int16_t on) {
  if (line) line->SetDtr(on != 0);
}

void SendString(const std::string& outText) {
  if (line) line->Send(outText);
}

LineBackend* CurrentLine() {
  return line.get();
}

void InstallLine(std::unique_ptr<LineBackend> newLine) {
  ClosePort();
  line = std::move(newLine);
}

void SetSendGiveUpMs(int64_t milliseconds) {
  sendGiveUpMs = milliseconds;
}
int64_t SendGiveUpMs() {
  return sendGiveUpMs;
}
void SetSendWaitCheck(bool (*check)()) {
  sendWaitCheck = check;
}
bool SendWaitShouldEnd() {
  return sendWaitCheck != nullptr && sendWaitCheck();
}

void RaiseCarrierEvent() {
  carrierEvent = 1;
}
bool CarrierEventRaised() {
  return carrierEvent != 0;
}
void ClearCarrierEvent() {
  carrierEvent = 0;
}
