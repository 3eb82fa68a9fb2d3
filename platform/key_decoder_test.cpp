/*
 * Feeds terminal byte strings to KeyDecoder with a made-up clock and compares the keys that come
 * out. One table of sequences and expected keys serves two tests, one passing each sequence whole
 * and one byte by byte, so the split must not change the result. Other tests place their questions
 * just before and at the escape wait, switch the decoder to UTF-8, or send it seeded random bytes.
 * Time is just the number handed to each call, so nothing sleeps.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::string Scan(uint8_t scan) {
  // Built from a brace list so that the leading zero counts: the length is 2, where a plain
  // literal starting with a zero would convert to an empty string. Scan(0x48) holds the bytes 00
  // 48.
  return std::string{'\0', static_cast<char>(scan)};
}

// Only "" ends the loop; an extended key starts with character 0 but has length 2, so it is kept.
// The same `nowMs` goes to each call, so a half-read sequence is decided only if its wait is over
// by then.
std::vector<std::string> Drain(KeyDecoder& d, int64_t nowMs) {
  std::vector<std::string> keys;
  for (std::string k = d.Next(nowMs); !k.empty(); k = d.Next(nowMs)) keys.push_back(k);
  return keys;
}

struct Case {
  std::string bytes;
  std::vector<std::string> keys;
};

const std::vector<Case>& Table() {
  // Some rows write ESC as octal \033 because a hex escape swallows the hex digits after it:
  // "\x1ba" would be a single escape, while "\0331" is ESC and then 1. A letter after a malformed
  // sequence shows where that sequence ended.
  static const std::vector<Case> cases = {
      {"\x1b[A", {Scan(0x48)}},
      {"\x1b[B", {Scan(0x50)}},
      {"\x1b[C", {Scan(0x4D)}},
      {"\x1b[D", {Scan(0x4B)}},
      {"\x1bOA", {Scan(0x48)}},
      {"\x1bOB", {Scan(0x50)}},
      {"\x1bOC", {Scan(0x4D)}},
      {"\x1bOD", {Scan(0x4B)}},
      {"\x1b[H", {Scan(0x47)}},
      {"\x1bOH", {Scan(0x47)}},
      {"\x1b[1~", {Scan(0x47)}},
      {"\x1b[7~", {Scan(0x47)}},
      {"\x1b[F", {Scan(0x4F)}},
      {"\x1bOF", {Scan(0x4F)}},
      {"\x1b[4~", {Scan(0x4F)}},
      {"\x1b[8~", {Scan(0x4F)}},
      {"\x1b[2~", {Scan(0x52)}},
      {"\x1b[3~", {Scan(0x53)}},
      {"\x1b[5~", {Scan(0x49)}},
      {"\x1b[6~", {Scan(0x51)}},
      {"\x1bOP", {Scan(0x3B)}},
      {"\x1bOQ", {Scan(0x3C)}},
      {"\x1bOR", {Scan(0x3D)}},
      {"\x1bOS", {Scan(0x3E)}},
      {"\x1b[P", {Scan(0x3B)}},
      {"\x1b[11~", {Scan(0x3B)}},
      {"\x1b[12~", {Scan(0x3C)}},
      {"\x1b[13~", {Scan(0x3D)}},
      {"\x1b[14~", {Scan(0x3E)}},
      {"\x1b[15~", {Scan(0x3F)}},
      {"\x1b[17~", {Scan(0x40)}},
      {"\x1b[18~", {Scan(0x41)}},
      {"\x1b[19~", {Scan(0x42)}},
      {"\x1b[20~", {Scan(0x43)}},
      {"\x1b[21~", {Scan(0x44)}},
      {"\x1b[23~", {Scan(0x85)}},
      {"\x1b[24~", {Scan(0x86)}},
      {"\x1b[[A", {Scan(0x3B)}},
      {"\x1b[[C", {Scan(0x3D)}},
      {"\x1b[[E", {Scan(0x3F)}},
      {"\x1b[Z", {Scan(0x0F)}},
      // modifiers give the plain key
      {"\x1b[1;5A", {Scan(0x48)}},
      {"\x1b[1;2P", {Scan(0x3B)}},
      {"\x1b[15;5~", {Scan(0x3F)}},
      {"\x1b[3;3~", {Scan(0x53)}},
      {"\x1b[3^", {Scan(0x53)}},
      {"\x1b[23$", {Scan(0x85)}},
      {"\x1bO5D", {Scan(0x4B)}},
      // Alt
      {"\x1bx", {Scan(0x2D)}},
      {"\x1bX", {Scan(0x2D)}},
      {"\x1bn", {Scan(0x31)}},
      {"\x1bN", {Scan(0x31)}},
      {"\033a", {Scan(0x1E)}},
      {"\x1bq", {Scan(0x10)}},
      {"\x1bz", {Scan(0x2C)}},
      {"\x1bm", {Scan(0x32)}},
      {"\x1bl", {Scan(0x26)}},
      {"\0331", {Scan(0x78)}},
      {"\0330", {Scan(0x81)}},
      {"\x1b=", {Scan(0x83)}},
      // plain keys
      {"\x7f", {"\b"}},
      {"\b", {"\b"}},
      {"\r", {"\r"}},
      {"\n", {"\r"}},
      {"\r\n", {"\r"}},
      {"\r\r", {"\r", "\r"}},
      {"\n\n", {"\r", "\r"}},
      {"\r\n\n", {"\r", "\r"}},
      {"\r\x1b[A\n", {"\r", Scan(0x48), "\r"}},
      {"a", {"a"}},
      {"\t", {"\t"}},
      {"\x03", {"\x03"}},
      {"\x1b", {"\x1b"}},
      {"\x1b;", {"\x1b", ";"}},
      {"\x1b\r", {"\x1b", "\r"}},
      {"\x1b\x1b[A", {"\x1b", Scan(0x48)}},
      {"\xe9", {"\xe9"}},
      // keypad in application mode
      {"\x1bOM", {"\r"}},
      {"\x1bOp", {"0"}},
      {"\x1bOk", {"+"}},
      // unknown or malformed, then a key that must survive
      {"\x1b[99~x", {"x"}},
      {"\x1b[200~hi\x1b[201~", {"h", "i"}},
      {"\x1b[?1;2cq", {"q"}},
      {"\x1b[>0;1Rq", {"q"}},
      {"\x1b[2 qz", {"z"}},
      {"\x1b[1\rz", {"\r", "z"}},
      {"\x1b[1\x1b[B", {Scan(0x50)}},
      {"\x1b[[Zk", {"k"}},
      {"\x1bO\x1b[A", {Scan(0x48)}},
      {"\x1bOZk", {"k"}},
      {"\x1b[24;80Rk", {"k"}},
      {"\x1b[12345678901234567890123456789~y", {"y"}},
  };
  return cases;
}

TEST(KeyDecoder, SequencesToPcKeys) {
  for (const Case& c : Table()) {
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    // 1000 is past the 100 ms wait, so the row with a lone ESC yields its key here too.
    EXPECT_EQ(Drain(d, 1000), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.DecisionMs(1000), -1);
  }
}

TEST(KeyDecoder, SequencesFedOneByteAtATime) {
  for (const Case& c : Table()) {
    KeyDecoder d;
    std::vector<std::string> keys;
    int64_t t = 0;
    for (char b : c.bytes) {
      // Bytes come 10 ms apart, with keys asked for 5 ms after each. The row with 29 digits gets
      // its ~ at 310 ms, so the wait has to run from the newest byte, not from the ESC. A CR is
      // handed out before its LF arrives, and that LF must still add nothing.
      d.Feed(std::string_view(&b, 1), t);
      for (const std::string& k : Drain(d, t + 5)) keys.push_back(k);
      t += 10;
    }
    for (const std::string& k : Drain(d, t + 1000)) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheRest) {
  KeyDecoder d;
  d.Feed("\x1b", 1000);
  EXPECT_EQ(d.DecisionMs(1000), KeyDecoder::kEscapeWaitMs);
  EXPECT_FALSE(d.KeyReady(1000 + KeyDecoder::kEscapeWaitMs - 1));
  // DecisionMs only reports: asked at 1150 it leaves the ESC pending, and KeyReady then decides it
  // at 1100, the first moment it is due. KeyReady in turn leaves the key for Next.
  EXPECT_EQ(d.DecisionMs(1000 + KeyDecoder::kEscapeWaitMs + 50), 0);
  EXPECT_TRUE(d.KeyReady(1000 + KeyDecoder::kEscapeWaitMs));
  EXPECT_EQ(d.Next(1000 + KeyDecoder::kEscapeWaitMs), "\x1b");
  EXPECT_EQ(d.DecisionMs(2000), -1);
  // Once decided, what follows is a key of its own.
  d.Feed("\x1b", 3000);
  EXPECT_EQ(d.Next(3200), "\x1b");
  d.Feed("x", 3300);
  EXPECT_EQ(d.Next(3300), "x");
}

TEST(KeyDecoder, BytesFedLateStillJoinTheirSequence) {
  // Nobody asked while the rest was on its way: the bytes belong together.
  KeyDecoder d;
  d.Feed("\x1b", 0);
  // The gap is far beyond the wait, yet Feed must not decide the ESC by itself; only a question
  // for keys may. Otherwise this would give ESC, [ and A instead of the up arrow.
  d.Feed("[A", 5000);
  EXPECT_EQ(Drain(d, 5000), std::vector<std::string>{Scan(0x48)});
}

TEST(KeyDecoder, SequencesCutShortAtTheWait) {
  struct Cut {
    std::string bytes;
    std::vector<std::string> keys;
  };
  const Cut cuts[] = {
      {"\x1b[", {"\x1b", "["}}, {"\x1bO", {Scan(0x18)}},  // Alt-O
      {"\x1b[1;", {}},          {"\x1b[[", {}},          {"\x1bO5", {}},
  };
  for (const Cut& c : cuts) {
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    EXPECT_EQ(Drain(d, KeyDecoder::kEscapeWaitMs - 1), std::vector<std::string>{});
    EXPECT_EQ(Drain(d, KeyDecoder::kEscapeWaitMs), c.keys) << testing::PrintToString(c.bytes);
    // Shows that the cut sequence left nothing open: if "\x1b[1;" were still being read, this A
    // would finish it as an up arrow.
    d.Feed("A", 500);
    EXPECT_EQ(Drain(d, 500), std::vector<std::string>{"A"});
  }
}

TEST(KeyDecoder, Utf8TerminalGivesCodePage437) {
  const Case cases[] = {
      {"\xc3\xa9", {"\x82"}},            // e acute
      {"\xe2\x94\x80", {"\xc4"}},        // box horizontal
      {"\xe2\x82\xacx", {"x"}},          // the euro sign has no PC character
      {"\xc3x", {"x"}},                  // cut short
      {"\xc0\xaf\xed\xa0\x80y", {"y"}},  // overlong and surrogate
      {"\xf0\x9f\x98\x80z", {"z"}},      // outside the code page
      {"\xbf\xffq", {"q"}},              // stray bytes
      {"\xc3\x1b[A", {Scan(0x48)}},
  };
  for (const Case& c : cases) {
    // With UTF-8 on, C3 A9 carries 3 << 6 | 0x29 = U+00E9, which code page 437 has at 0x82.
    // Without it the byte E9 is a key as it stands, as a row of the table expects.
    KeyDecoder d(true);
    d.Feed(c.bytes, 0);
    EXPECT_EQ(Drain(d, 1000), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, RandomBytesNeverBreakIt) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  const std::string likely = "\x1b\x1b\x1b[[O;0123456789~ABCDPHFZ\r\n\x7f\xc3\xe2\x80\xa9";
  for (int round = 0; round < 300; ++round) {
    KeyDecoder d(round % 2 == 0);
    int64_t t = 0;
    for (int chunk = 0; chunk < 20; ++chunk) {
      std::string bytes;
      size_t n = rng() % 12;
      for (size_t i = 0; i < n; ++i) {
        // Half the bytes come from `likely`, where ESC stands three times, so that sequences
        // really form; the rest may have any value, zero included.
        bytes += rng() % 2 ? likely[rng() % likely.size()] : static_cast<char>(rng() % 256);
      }
      // Steps of 0 to 149 ms fall on both sides of the 100 ms wait, so some sequences are
      // continued and others cut.
      t += static_cast<int64_t>(rng() % 150);
      d.Feed(bytes, t);
      if (rng() % 2) {
        for (const std::string& k : Drain(d, t + static_cast<int64_t>(rng() % 150))) {
          ASSERT_TRUE(k.size() == 1 || (k.size() == 2 && k[0] == '\0'))
              << testing::PrintToString(k);
        }
      }
    }
    t += 10000;
    Drain(d, t);
    EXPECT_EQ(d.DecisionMs(t), -1);
    // Whatever came before, the next key comes through.
    d.Feed("\x1b[A", t);
    EXPECT_EQ(Drain(d, t), std::vector<std::string>{Scan(0x48)});
  }
}

}  // namespace
