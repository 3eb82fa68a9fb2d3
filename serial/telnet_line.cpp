#include "serial/telnet_line.h"

#include "serial/stream_line.h"
#include "serial/telnet_codec.h"

namespace {

class TelnetLine : public StreamLine {
 public:
  TelnetLine(int inFd, int outFd) : StreamLine(inFd, outFd) { WriteRaw(codec_.Greeting()); }
  std::string Describe() const override { return "telnet socket"; }

 protected:
  void Decode(std::string_view raw, std::string& typed) override {
    std::string reply;
    codec_.Receive(raw, typed, reply);
    if (!reply.empty()) WriteRaw(reply);
  }
  void Encode(std::string_view bytes, std::string& wire) override { codec_.Send(bytes, wire); }

 private:
  TelnetCodec codec_;
};

}  // namespace

std::unique_ptr<LineBackend> MakeTelnetLine(int inFd, int outFd) {
  return std::make_unique<TelnetLine>(inFd, outFd);
}
