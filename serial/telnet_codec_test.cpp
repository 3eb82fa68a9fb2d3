/*
 * Drives the codec with plain strings, without a socket, and compares what it keeps, answers and
 * sends with exact bytes. Decoding tests run the same input once as a single read and once cut up,
 * since the codec carries its state from read to read and has a shortcut for reads without a 255.
 * A decoding run starts with the greeting, so that the client's answers meet offers already made.
 * The random tests use fixed seeds, so a failing round comes back on the next run.
 */
#include "serial/telnet_codec.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The constants below are built from this one, so it has to stay first: within a file such objects
// are initialised in the order they are written.
const std::string IAC = "\xff";
const std::string WILL = IAC + "\xfb";
const std::string WONT = IAC + "\xfc";
const std::string DO = IAC + "\xfd";
const std::string DONT = IAC + "\xfe";
const std::string SB = IAC + "\xfa";
const std::string SE = IAC + "\xf0";
const std::string ECHO = "\x01";
const std::string SGA = "\x03";
const std::string TTYPE = "\x18";
const std::string NAWS = "\x1f";
// Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
const std::string NUL(1, '\0');

struct Decoded {
  std::string typed;
  std::string reply;
};

// A codec as the line uses it: the offers already sent.
Decoded Decode(const std::string& bytes, bool byteByByte) {
  TelnetCodec codec;
  // Without the offers on record, a client's DO ECHO would be a new request and not an answer, and
  // the expected replies would differ. The greeting itself is discarded and so never shows up in
  // `reply`.
  codec.Greeting();
  Decoded out;
  if (byteByByte) {
    // The view covers only the loop variable, which is enough because the codec drops its view of
    // the read before Receive returns.
    for (char c : bytes) codec.Receive(std::string_view(&c, 1), out.typed, out.reply);
  } else {
    codec.Receive(bytes, out.typed, out.reply);
  }
  return out;
}

TEST(TelnetCodecTest, OffersEchoAndSuppressGoAhead) {
  TelnetCodec codec;
  EXPECT_EQ(codec.Greeting(), WILL + ECHO + WILL + SGA + DO + SGA);
}

TEST(TelnetCodecTest, KeepsOnlyWhatTheCallerTyped) {
  struct Case {
    const char* name;
    std::string in;
    std::string typed;
    std::string reply;
  };
  // The CR cases follow one rule: a CR is kept and the LF or NUL right after it is swallowed,
  // once. So CR, CR LF, CR NUL gives three CRs, while an LF with no CR before it stays. A command
  // between CR and LF does not part them, as it never reaches the typed bytes. An offer the client
  // merely accepts or refuses is owed no answer, hence the empty replies there.
  const Case cases[] = {
      {"plain keys", "hello", "hello", ""},
      {"CR LF is one Enter", "a\r\nb", "a\rb", ""},
      {"CR NUL is one Enter", "a\r" + NUL + "b", "a\rb", ""},
      {"two Enters", "\r\r\n\r" + NUL, "\r\r\r", ""},
      {"lone LF stays", "\n", "\n", ""},
      {"CR LF around a command", "\r" + IAC + "\xf1" + "\n", "\r", ""},
      {"IAC IAC is 255", "x" + IAC + IAC + "y", "x\xffy", ""},
      {"client agrees", DO + ECHO + DO + SGA + WILL + SGA, "", ""},
      {"client refuses", DONT + ECHO + WONT + SGA, "", ""},
      {"client would echo itself", WILL + ECHO, "", DONT + ECHO},
      {"other options refused", DO + TTYPE + WILL + NAWS + DO + NUL + WILL + "\xc8", "",
       WONT + TTYPE + DONT + NAWS + WONT + NUL + DONT + "\xc8"},
      {"window size removed", "x" + SB + NAWS + NUL + "\x50" + NUL + "\x18" + SE + "y", "xy", ""},
      {"subnegotiation with IAC IAC and CR", SB + TTYPE + NUL + "A\r" + IAC + IAC + "B" + SE + "z",
       "z", ""},
      {"commands removed", "a" + IAC + "\xf1" + "b" + IAC + "\xf9" + IAC + "\xf6" + "c", "abc", ""},
      {"keys between negotiations", "1" + DO + TTYPE + "2", "12", WONT + TTYPE},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", one byte per read" : ""));
      // Each run gets a new codec, so a CR or an open command at the end of one case cannot leak
      // into the next.
      Decoded got = Decode(c.in, byteByByte);
      EXPECT_EQ(got.typed, c.typed);
      EXPECT_EQ(got.reply, c.reply);
    }
  }
}

TEST(TelnetCodecTest, OverlongSubnegotiationIsRemovedWhole) {
  // 40000 bytes overrun libtelnet's buffer, so the rest comes back as data and the codec has to
  // drop it itself. The CR LF before SE belongs to what is dropped and must not count as an Enter;
  // only the one after "b" does.
  std::string in = "a" + SB + TTYPE + std::string(40000, 'x') + "\r\n" + SE + "b\r\n";
  for (bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "one byte per read" : "one read");
    std::string typed = Decode(in, byteByByte).typed;
    // A plain truth test with the size as its message keeps a failure from printing up to 40000
    // characters.
    EXPECT_TRUE(typed == "ab\r") << "kept " << typed.size() << " bytes";
  }
}

TEST(TelnetCodecTest, SendDoublesIacOnly) {
  TelnetCodec codec;
  std::string wire;
  // Three bytes of 255 become six, so 7 bytes go out as 10; CR LF passes through unchanged.
  codec.Send("A\xff\r\nB\xff\xff", wire);
  EXPECT_EQ(wire, "A\xff\xff\r\nB\xff\xff\xff\xff");
}

// Reads without a 255 between commands skip libtelnet: keys and commands cut
// into reads anywhere give what the same bytes give in one read.
TEST(TelnetCodecTest, ReadsCutAnywhereDecodeAsOne) {
  const std::string parts[] = {"a",
                               "bc",
                               "\r",
                               "\n",
                               NUL,
                               IAC + IAC,
                               DO + TTYPE,
                               WILL + ECHO,
                               IAC + "\xf1",
                               SB + NAWS + NUL + "P" + NUL + "\x18" + SE,
                               SB + TTYPE + "xy\r",
                               SE};
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // Takes 0 to 29 parts. An opened subnegotiation and a closing SE are separate parts, so one
    // may stay open over many others, or an SE may come with nothing open.
    for (size_t n = random() % 30; n > 0; --n) bytes += parts[random() % std::size(parts)];
    Decoded whole = Decode(bytes, false);
    TelnetCodec codec;
    codec.Greeting();
    Decoded cut;
    for (size_t at = 0; at < bytes.size();) {
      // A cut is 1 to 6 bytes and never 0, so the loop always moves on; the last one is shortened
      // to what is left.
      size_t n = std::min<size_t>(1 + random() % 6, bytes.size() - at);
      codec.Receive(std::string_view(bytes).substr(at, n), cut.typed, cut.reply);
      at += n;
    }
    ASSERT_EQ(cut.typed, whole.typed) << "round " << round;
    ASSERT_EQ(cut.reply, whole.reply) << "round " << round;
  }
}

// What the door sends, decoded by a telnet peer, is what it meant (Enter aside).
TEST(TelnetCodecTest, AnyBytesSurviveTheWayThrough) {
  std::mt19937 random(1954);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    // The sender never greets: doubling a 255 does not depend on any negotiation.
    TelnetCodec sender;
    std::string wire;
    sender.Send(bytes, wire);
    std::string expected;  // an Enter's LF or NUL is not a key of its own
    bool afterCr = false;
    for (char c : bytes) {
      if (afterCr && (c == '\n' || c == '\0')) {
        afterCr = false;
        continue;
      }
      expected.push_back(c);
      afterCr = c == '\r';
    }
    // Odd rounds are read byte by byte, so a doubled 255 is also split between two reads.
    Decoded got = Decode(wire, round % 2 == 1);
    EXPECT_EQ(got.typed, expected);
    // An answer here would mean that data was taken for a command. The bytes 255 253 24, for
    // instance, must travel as 255 255 253 24 and not as a DO.
    EXPECT_EQ(got.reply, "");
  }
}

}  // namespace
