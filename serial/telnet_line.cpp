#include "serial/telnet_line.h"

#include <sys/stat.h>

#include "serial/stream_line.h"
#include "serial/telnet_codec.h"

namespace {

// The connection a line runs on, told apart from any other by its files.
struct Connection {
  dev_t inDev = 0, outDev = 0;
  ino_t inIno = 0, outIno = 0;
  bool operator==(const Connection&) const = default;
};

Connection ConnectionOf(int inFd, int outFd) {
  struct stat in {};
  struct stat out {};
  if (::fstat(inFd, &in) != 0 || ::fstat(outFd, &out) != 0) return {};
  return {in.st_dev, out.st_dev, in.st_ino, out.st_ino};
}

// The telnet session outlives its line: a port reset closes the line and makes
// it again on the same connection, and the new line goes on with the session
// as it stood (the options agreed, a command or a CR LF cut by the reset)
// instead of offering everything anew.
struct KeptSession {
  Connection connection;
  std::unique_ptr<TelnetCodec> codec;
};

KeptSession& Kept() {
  static KeptSession kept;
  return kept;
}

class TelnetLine : public StreamLine {
 public:
  TelnetLine(int inFd, int outFd)
      : StreamLine(inFd, outFd), connection_(ConnectionOf(inFd, outFd)) {
    KeptSession& kept = Kept();
    if (kept.codec && kept.connection == connection_) {
      codec_ = std::move(kept.codec);
    } else {
      codec_ = std::make_unique<TelnetCodec>();
      WriteRaw(codec_->Greeting());
    }
  }
  ~TelnetLine() override { Close(); }
  std::string Describe() const override { return "telnet socket"; }

 protected:
  void Decode(std::string_view raw, std::string& typed) override {
    std::string reply;
    codec_->Receive(raw, typed, reply);
    if (!reply.empty()) WriteRaw(reply);
  }
  void Encode(std::string_view bytes, std::string& wire) override { codec_->Send(bytes, wire); }
  void Release() override { Kept() = {connection_, std::move(codec_)}; }

 private:
  Connection connection_;
  std::unique_ptr<TelnetCodec> codec_;
};

}  // namespace

std::unique_ptr<LineBackend> MakeTelnetLine(int inFd, int outFd) {
  return std::make_unique<TelnetLine>(inFd, outFd);
}
