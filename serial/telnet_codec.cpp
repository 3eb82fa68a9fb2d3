#include "serial/telnet_codec.h"

#include <libtelnet.h>

#include <new>

namespace {

// What the door agrees to when the client asks; anything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() : telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() {
  telnet_free(telnet_);
}

std::string TelnetCodec::Greeting() {
  std::string wire;
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  wire_ = nullptr;
  return wire;
}

void TelnetCodec::Receive(std::string_view bytes, std::string& typed, std::string& reply) {
  typed_ = &typed;
  // Keys come one read each. Between commands, bytes without a 255 are only
  // what the caller typed: libtelnet would hand them on as they are.
  if (betweenCommands_ && bytes.find('\xff') == std::string_view::npos) {
    Typed(bytes);
    typed_ = nullptr;
    return;
  }
  wire_ = &reply;
  received_ = bytes;
  betweenCommands_ = false;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  received_ = {};
  typed_ = nullptr;
  wire_ = nullptr;
}

void TelnetCodec::Send(std::string_view bytes, std::string& wire) {
  // Without a 255 there is nothing to double: the bytes go as they are.
  if (bytes.find('\xff') == std::string_view::npos) {
    wire.append(bytes);
    return;
  }
  wire_ = &wire;
  telnet_send(telnet_, bytes.data(), bytes.size());
  wire_ = nullptr;
}

void TelnetCodec::Typed(std::string_view data) {
  if (typed_ == nullptr || skippingSubnegotiation_) return;
  for (char c : data) {
    if (afterCr_ && (c == '\n' || c == '\0')) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    typed_->push_back(c);
  }
}

void TelnetCodec::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
  auto& codec = *static_cast<TelnetCodec*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      codec.Typed(std::string_view(event->data.buffer, event->data.size));
      // Data that reaches the end of the read leaves libtelnet between
      // commands. (Data it inflated or unescaped lies elsewhere.)
      if (event->data.buffer + event->data.size == codec.received_.data() + codec.received_.size())
        codec.betweenCommands_ = true;
      break;
    case TELNET_EV_SEND:
      if (codec.wire_ != nullptr) codec.wire_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) codec.skippingSubnegotiation_ = false;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // libtelnet gives up on a subnegotiation longer than its buffer and passes
      // the rest on as data; it is dropped here up to the closing IAC SE. The
      // version in use leaves the event's error code unset, hence the text.
      if (event->error.msg != nullptr &&
          std::string_view(event->error.msg).find("buffer size limit") != std::string_view::npos) {
        codec.skippingSubnegotiation_ = true;
      }
      break;
    default:
      break;  // negotiation is answered by libtelnet; subnegotiations are ignored
  }
}
