#include "serial/charset_line.h"

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "tests/test_support.h"

namespace {

TEST(CharsetLine, WhatGoesOutInEachCharacterSet) {
  // ESC sequences, line ends and the bell pass untouched; a PC letter, a box
  // corner and a block become the terminal's own characters.
  const std::string pc = "\x1b[1;33mJ\x81rgen \xC9\xCD\xBB \xDB\x07\r\n";
  EXPECT_EQ(ToLineCharset(pc, LineCharset::Cp437), pc);
  EXPECT_EQ(ToLineCharset(pc, LineCharset::Utf8),
            "\x1b[1;33mJ\u00FCrgen \u2554\u2550\u2557 \u2588\x07\r\n");
  EXPECT_EQ(ToLineCharset(pc, LineCharset::Ascii), "\x1b[1;33mJurgen +=+ #\x07\r\n");
  // Every PC character above 127 is one printable ASCII character in plain ASCII.
  for (int ch = 128; ch < 256; ++ch) {
    std::string out = ToLineCharset(std::string(1, static_cast<char>(ch)), LineCharset::Ascii);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0] >= 32 && out[0] < 127) << ch;
  }
}

TEST(CharsetLine, AUtf8CharacterIsOneKey) {
  const struct Case {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"n", "n"},
      {"\xC3\xBC", "\x81"},      // ü: its PC letter
      {"\xE2\x95\x94", "\xC9"},  // a box corner
      {"\xE2\x82\xAC", "?"},     // the euro sign: none on the PC
      {"\xE2\x98\xBA", "?"},     // a PC glyph below 32 is no control key
      {"\xC3"
       "A",
       "?A"},              // cut short: the byte after still counts
      {"\xBC\xFF", "??"},  // bytes that start nothing
      {"\xF0\x9F\x98\x80"
       "x",
       "?x"},                // four bytes, one key
      {"\x1b[A", "\x1b[A"},  // controls stay themselves
  };
  for (const Case& c : cases) {
    Utf8Keys decoder;
    std::deque<uint8_t> keys;
    for (char b : c.bytes) decoder.Feed(static_cast<uint8_t>(b), keys);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), c.keys) << c.bytes;
    EXPECT_FALSE(decoder.Pending());
  }
}

// The door's own line operations over a UTF-8 caller: a character split
// between two reads waits for its rest, and is then one key.
TEST_F(DoorTest, TheLineSpeaksTheCallersCharacterSet) {
  door.lineCharset = LineCharset::Utf8;
  fake.ConnectLine();
  SendString("\x81\xB3");
  EXPECT_EQ(TakeSent(), "\u00FC\u2502");
  fake.Type("\xC3");
  EXPECT_EQ(DataWaiting(), 0);
  EXPECT_FALSE(CurrentLine()->TakenIn());
  fake.Type("\xBCn");
  ASSERT_EQ(DataWaiting(), 1);
  EXPECT_EQ(ReadChar(), 0x81);
  EXPECT_EQ(ReadChar(), 'n');
  EXPECT_EQ(DataWaiting(), 0);
}

}  // namespace
