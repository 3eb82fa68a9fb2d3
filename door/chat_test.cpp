#include "door/chat.h"

#include "door/input.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/sysop_fixture.h"

namespace {

const std::string kF10("\0D", 2);

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What was sent without its ANSI sequences: the text as it went out.
std::string WithoutSequences(const std::string& sent) {
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\x1b') {
      text += sent[i];
      continue;
    }
    if (i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !(sent[i] >= 0x40 && sent[i] <= 0x7e)) ++i;
    }
  }
  return text;
}

class ChatTest : public SysopTest {
 protected:
  // Keys and caller bytes at seconds after now, in the order given.
  // A plain text is pressed key by key; an extended key (0 and a scan code) at once.
  void Sysop(const std::string& keys, int second) {
    if (!keys.empty() && keys[0] == '\0') {
      fake.console_.Press(keys, second * 1000LL);
    } else {
      for (char key : keys) fake.console_.Press(std::string(1, key), second * 1000LL);
    }
  }
  void Caller(const std::string& bytes, int second) { fake.Type(bytes, second * 1000LL); }
  void Line() { DoorInput({.echoForeground = kWhite, .returnAtMax = true, .echo = true}); }
};

TEST_F(ChatTest, ChatAcrossMidnightGivesFiveMinutesBackAndOnlyTheSysopEndsIt) {
  fake.clock_.SetTimeOfDay(23, 58, 0);
  SetUpCall();  // started at 23:58 with 60 minutes
  Sysop(kF10, 1);
  Caller("hello\r", 2);
  Caller("\x1b", 40);  // the caller's ESC: ignored
  Sysop(kF10, 45);     // F10 in the chat: nothing
  Sysop("hi there\r", 80);
  Caller("still here\r", 120);  // 00:00:00
  Caller("x", 160);
  Caller("y", 200);
  Caller("z", 240);
  Caller("w", 280);
  Sysop("\x1b", 300);  // 00:03:00
  Caller("\r", 301);   // the continue prompt
  Caller("\r", 302);   // the answer that was waiting
  Line();

  std::string sent = WithoutSequences(TakeSent());
  EXPECT_EQ(Count(sent, "Sysop CHAT active at "), 1u);
  EXPECT_NE(sent.find("Sysop CHAT active at 23:58"), std::string::npos);
  EXPECT_NE(sent.find("Sysop CHAT ended at 00:03"), std::string::npos);
  // Both sides' lines were echoed, the caller's after his ESC too.
  for (const char* text : {"hello\r\n", "hi there\r\n", "still here\r\nxyzw"})
    EXPECT_NE(sent.find(text), std::string::npos) << text;
  EXPECT_EQ(door.sysopTimeAdjust, -5);
  EXPECT_EQ(door.chatActive, 0);
  // 23:58 to 00:03 is 5 minutes in the door, given back: still 60 left.
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_EQ(Row(25).substr(70, 3), " 60");
  EXPECT_EQ(door.lastAnswer, "");
}

TEST_F(ChatTest, SysopLinesGoToTheCallerAndTheChatStartsOnRowThree) {
  Sysop(kF10, 1);
  Sysop("hi", 2);
  Sysop("\r", 3);
  Sysop("\x1b", 4);
  Caller("\r", 5);
  Caller("\r", 6);
  Line();
  std::string sent = TakeSent();
  // Echoed to the caller in bright green at row 3, where the chat's lines begin.
  EXPECT_NE(sent.find("\x1b[3;1f\x1b[1;32;40mh\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[3;2f\x1b[1;32;40mi\x1b[0m"), std::string::npos);
  EXPECT_LT(sent.find("Sysop CHAT active"), sent.find("[1;32;40mh"));
  EXPECT_LT(sent.find("[1;32;40mi"), sent.find("Sysop CHAT ended"));
}

TEST_F(ChatTest, ChatWithTheLocalDisplayOffLeavesItOff) {
  Sysop(std::string("\0C", 2), 1);  // F9: the local display off
  Sysop(kF10, 2);
  Sysop("\x1b", 3);
  Caller("\r", 4);
  Caller("\r", 5);
  Line();
  EXPECT_EQ(door.localDisplay, 0);
  EXPECT_EQ(fake.console_.screen().WindowBottom(), 25);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  // The caller had the chat all the same.
  EXPECT_NE(TakeSent().find("Sysop CHAT ended at "), std::string::npos);
}

}  // namespace
