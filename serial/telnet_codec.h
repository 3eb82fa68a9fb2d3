// Telnet on the caller's line as a pure transformation, without any I/O, so it
// can be tested with strings and fuzzed. The protocol work is libtelnet's.
//
// The door offers WILL ECHO and WILL SUPPRESS-GO-AHEAD and asks DO
// SUPPRESS-GO-AHEAD, so that a client sends each key at once and does not echo
// it; every other option is refused (DONT or WONT). Of what arrives only what
// the caller typed is kept: every command and subnegotiation is removed (also
// one too long for libtelnet's buffer), IAC IAC is one 255, and CR LF or CR NUL
// is one CR (Enter), also when cut between two reads. In what is sent 255 is
// doubled. Any bytes are accepted; none makes it fail.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

class TelnetCodec {
 public:
  // Throws std::bad_alloc when libtelnet cannot allocate its state.
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // The offers that open the call.
  std::string Greeting();
  // Bytes from the client, cut anywhere: the caller's bytes are appended to
  // `typed`, the answers owed to the client to `reply`.
  void Receive(std::string_view bytes, std::string& typed, std::string& reply);
  // The door's bytes as they go to the client, appended to `wire`.
  void Send(std::string_view bytes, std::string& wire);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Typed(std::string_view data);

  telnet_t* telnet_;
  std::string* typed_ = nullptr;
  std::string* wire_ = nullptr;
  bool afterCr_ = false;
  bool skippingSubnegotiation_ = false;
  // True while libtelnet is surely in plain data, not inside a command.
  bool betweenCommands_ = true;
  std::string_view received_;  // the read libtelnet is working on
};
