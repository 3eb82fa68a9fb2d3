#include "door/input.h"

#include <functional>

#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "tests/test_support.h"

namespace {

const std::string E = "\x1b";

class InputTest : public DoorTest {
 protected:
  InputTest() {
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    door.cursorRow = 5;
    door.cursorColumn = 1;
    // A call that started now with an hour left, so the time check lets it run.
    door.doorStartMinute = 12 * 60;
    caller.minutesLeftAtEntry = 60;
    door.minutesLeft = 60;
    fake.console_.SetWindow(1, 23);
    fake.ConnectLine();
  }
  void HotKey() {
    DoorInput({.maxLength = 1, .echoForeground = kLightMagenta, .returnAtMax = true, .echo = true});
  }
  void Line(int16_t echo = 1) {
    DoorInput({.echoForeground = kWhite, .returnAtMax = true, .echo = echo});
  }
};

TEST_F(InputTest, HotKeyEchoesAndEndsTheLine) {
  fake.Type("\b\x01\x1b");
  fake.Type("y", 3000);
  HotKey();
  EXPECT_EQ(door.lastAnswer, "y");
  EXPECT_EQ(TakeSent(), E + "[5;1f" + E + "[0;30;40m" + E + "[0m" +  // the empty prompt
                            E + "[5;1f" + E + "[1;35;40my" + E + "[0m\r\n");
  EXPECT_EQ(door.cursorRow, 6);
  EXPECT_EQ(door.cursorColumn, 1);
  EXPECT_EQ(ScreenRow(5)[0], 'y');
}

TEST_F(InputTest, AnswerAtMaxLengthRefusesWithABell) {
  fake.Type("abcd\bef\r");
  DoorInput({.maxLength = 3, .echoForeground = kWhite, .echo = true});
  EXPECT_EQ(door.lastAnswer, "abe");
  std::string sent = TakeSent();
  // "d" and "f" were refused: one bell each, no echo of them.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 2);
  EXPECT_EQ(sent.find('d'), std::string::npos);
  EXPECT_NE(sent.find("\b \b"), std::string::npos);
}

TEST_F(InputTest, AcceptsCodes32To127Only) {
  std::string all;
  for (int c = 0; c < 256; ++c)
    if (c != 8 && c != 13) all += static_cast<char>(c);
  fake.Type(all + "\r");
  Line();
  std::string expected;
  for (int c = 32; c <= 127; ++c) expected += static_cast<char>(c);
  EXPECT_EQ(door.lastAnswer, expected);
}

TEST_F(InputTest, EnterAloneGivesAnEmptyAnswerAndALineEnd) {
  fake.Type("\r");
  Line();
  EXPECT_EQ(door.lastAnswer, "");
  EXPECT_EQ(TakeSent().substr(20), "\r\n");  // after the empty prompt
}

TEST_F(InputTest, EnterPauseShowsNothingAndEndsNoLine) {
  door.suppressInputNewline = 1;
  fake.Type("x");
  DoorInput({.maxLength = 1,
             .echoForeground = kLightGreen,
             .returnAtMax = true,
             .promptForeground = kLightCyan});
  EXPECT_EQ(door.lastAnswer, "x");
  EXPECT_EQ(door.suppressInputNewline, 0);
  std::string sent = TakeSent();
  EXPECT_EQ(sent.find('x'), std::string::npos);
  EXPECT_EQ(sent.find("\r\n"), std::string::npos);
  EXPECT_EQ(door.cursorRow, 5);
}

TEST_F(InputTest, TimeOutGivesMinusOneEvenWithKeysTyped) {
  fake.Type("a", 2000);
  fake.Type("b", 6000);
  int64_t start = fake.clock_.NowMs();
  DoorInput({.timeoutSeconds = 10, .echoForeground = kWhite, .returnAtMax = true, .echo = true});
  EXPECT_EQ(door.lastAnswer, "-1");
  EXPECT_EQ(fake.clock_.NowMs() - start, 11000);
  std::string sent = TakeSent();
  EXPECT_NE(sent.find('b'), std::string::npos);
  EXPECT_EQ(sent.find("\r\n"), std::string::npos);
}

TEST_F(InputTest, WrapsTheLastWordAndBackspacesAcrossTheWrap) {
  std::string head = std::string(70, 'a') + " ";
  fake.Type(head + "bcdefghi");
  fake.Type(std::string(8, '\b') + "Z\r", 1000);
  Line();
  EXPECT_EQ(door.lastAnswer, head + "Z");
  // After the take-back the cursor stood at the end of the first line again.
  EXPECT_EQ(ScreenRow(5).substr(0, 72), head + "Z");
  EXPECT_EQ(ScreenRow(6), std::string(80, ' '));
}

TEST_F(InputTest, WrappedAnswerComesBackAsOneString) {
  std::string text = std::string(70, 'a') + " bcdefghi jk";
  fake.Type(text + "\r");
  Line();
  EXPECT_EQ(door.lastAnswer, text);
  EXPECT_EQ(ScreenRow(5), std::string(70, 'a') + std::string(10, ' '));
  EXPECT_EQ(ScreenRow(6).substr(0, 12), "bcdefghi jk ");
}

TEST_F(InputTest, AWrapAfterAnEchoInColumn80BlanksFromWhereTheTailBegan) {
  // The answer's blank lands in column 79 and wraps an empty tail; Backspace takes
  // the line back, so "x" is echoed in column 80 itself and wraps alone.
  DoorPrint("Solution is not correct, Quit anyway? [Y/n] > ",
            {.foreground = kWhite, .row = 22, .centre = true});
  fake.Type("abcdefghijklmnop \bx\r");
  DoorInput({.echoForeground = kLightRed, .returnAtMax = true, .echo = true});
  EXPECT_EQ(door.lastAnswer, "abcdefghijklmnop x");
  // Enter on row 23 moved rows 22 and 23 up by one.
  EXPECT_EQ(ScreenRow(21).substr(62), "abcdefghijklmnop  ");
  EXPECT_EQ(ScreenRow(22).substr(0, 2), "x ");
}

TEST_F(InputTest, TwentyFirstWrapIsARunTimeError) {
  std::string words;
  while (words.size() < 2200) words += "abcdefghi ";
  fake.Type(words);
  try {
    Line();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 9);
  }
}

TEST_F(InputTest, LocalKeyWinsOverTheCallersInTheSameTurn) {
  fake.console_.Press("L");
  fake.Type("r");
  HotKey();
  EXPECT_EQ(door.lastAnswer, "L");
}

TEST_F(InputTest, ExtendedAndEscapeKeysAddNothing) {
  fake.console_.Press(std::string("\0;", 2));  // F1
  fake.console_.Press("\x1b");
  fake.Type("\x1b");
  fake.Type("k", 1000);
  HotKey();
  EXPECT_EQ(door.lastAnswer, "k");
  EXPECT_EQ(door.lastKeyCode, 27);
}

TEST_F(InputTest, KeyCodeTable) {
  struct {
    std::string key;
    int16_t code;
  } cases[] = {{"A", 65},
               {"\x1b", 27},
               {std::string(1, '\0'), 0},
               {std::string("\0H", 2), 0x4800},
               {std::string("\0D", 2), 0x4400},
               {"", 0}};
  for (auto& c : cases) {
    KeyCode(c.key);
    EXPECT_EQ(door.lastKeyCode, c.code);
  }
}

TEST_F(InputTest, SleepsThroughTheHalfMinuteRefreshThatWouldChangeNothing) {
  const int32_t noon = 12 * 3600;
  const struct {
    const char* what;
    std::function<void()> before;
    bool wakesAtHalfPast;
  } cases[] = {
      {"status line as drawn", [] { UpdateStatusLine(); }, false},
      {"local display off",
       [] {
         door.localDisplay = 0;
         UpdateStatusLine();
       },
       false},
      {"key legend up",
       [] {
         UpdateStatusLine();
         ToggleStatusHelp();
       },
       true},
      {"row 25 written over",
       [this] {
         UpdateStatusLine();
         fake.console_.PutCell(25, 1, 'X', 7);
       },
       true},
      {"minutes left not counted yet",
       [] {
         UpdateStatusLine();
         door.minutesLeft = 59;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    door.localDisplay = -1;
    door.statusHelpShown = 0;
    fake.clock_.SetTimeOfDay(12, 0, 5);
    c.before();
    fake.wokeAt.clear();
    fake.Type("q", 35000);
    HotKey();
    EXPECT_EQ(door.lastAnswer, "q");
    // Awake for the key at 12:00:40, and for the refresh at 12:00:30 only when
    // it has something to draw; never once a second.
    std::vector<int32_t> expected{noon + 40};
    if (c.wakesAtHalfPast) expected.insert(expected.begin(), noon + 30);
    EXPECT_EQ(fake.wokeAt, expected);
    EXPECT_EQ(door.statusHelpShown, 0);
  }
}

// A screen nobody sees is not refreshed each minute: an idle door wakes for
// the time limit's moment only (and the key).
TEST_F(InputTest, AnUnseenScreenSleepsUntilTheTimeLimitCouldStrike) {
  const int32_t noon = 12 * 3600;
  const struct {
    bool seen;
    int16_t minutesLeft;
    std::vector<int32_t> wakes;
    int exitCode;  // -1: the key was read; 0: the time ran out first
  } cases[] = {
      {true, 60, {noon + 60, noon + 120, noon + 180, noon + 205}, -1},
      {false, 60, {noon + 205}, -1},
      // 4 left at noon, fewer than 2 at 12:03: awake then, and then at once.
      {false, 4, {noon + 180, noon + 180}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seen " << c.seen << ", " << c.minutesLeft << " left");
    door.localMode = 1;  // no port resets
    door.connectSpeed = "LOCAL";
    caller.minutesLeftAtEntry = c.minutesLeft;
    fake.clock_.SetTimeOfDay(12, 0, 5);
    UpdateStatusLine();
    fake.console_.seen = c.seen;
    fake.wokeAt.clear();
    fake.console_.Press("q", 200000);
    EXPECT_EQ(ExitCodeOf([this] { HotKey(); }), c.exitCode);
    EXPECT_EQ(fake.wokeAt, c.wakes);
    fake.console_.keys.clear();
  }
}

// A caller whose keys never fall on a refresh's second still meets the time
// limit at its minute: a door nobody sees counts the minutes at every turn, and
// sleeps to that minute from what it counted.
TEST_F(InputTest, AnUnseenScreenKeepsTheTimeLimitWhileTheCallerTypes) {
  caller.minutesLeftAtEntry = 5;  // fewer than 2 left from 12:04
  fake.clock_.SetTimeOfDay(12, 0, 5);
  UpdateStatusLine();
  fake.console_.seen = false;
  // 12:00:10, 12:00:25, 12:00:40, 12:00:55, 12:01:10, ...: never on :00 or :30.
  for (int64_t at = 5000; at < 600000; at += 15000) fake.Type("a", at);
  EXPECT_EQ(ExitCodeOf([this] { Line(); }), 0);
  ASSERT_FALSE(fake.wokeAt.empty());
  EXPECT_EQ(fake.wokeAt.back(), 12 * 3600 + 4 * 60);  // the last wait ended then
  EXPECT_NE(TakeSent().find("Sorry, but your time has expired!"), std::string::npos);
}

// A screen goes to the line in one send, when the door waits for the key
// after it; the key's echo goes with the next wait.
TEST_F(InputTest, AScreenIsOneSendWhenTheDoorWaits) {
  int before = fake.line->sends;
  for (int16_t row = 1; row <= 20; ++row)
    DoorPrint("Row of the screen", {.foreground = kYellow, .row = row, .column = 10});
  EXPECT_EQ(fake.line->sends, before);  // nothing yet: the door has not waited
  fake.Type("q", 1000);
  HotKey();
  EXPECT_EQ(fake.line->sends, before + 1);
  std::string sent = TakeSent();
  EXPECT_EQ(sent.find("Row of the screen", sent.rfind("q") + 1), std::string::npos);
  size_t rows = 0;
  for (size_t at = sent.find("Row of"); at != std::string::npos; at = sent.find("Row of", at + 1))
    ++rows;
  EXPECT_EQ(rows, 20u);
}

TEST_F(InputTest, IdleClockFollowsAcceptedKeys) {
  fake.Type("ab", 4000);
  fake.Type("\r", 9000);
  Line();
  EXPECT_EQ(door.lastKeyTime, 12 * 3600 + 4);
}

}  // namespace
