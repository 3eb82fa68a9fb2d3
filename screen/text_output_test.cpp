/*
 * Checks what DoorPrint and DoorNewLines send to the caller, what they draw locally and where they
 * leave the door's cursor. The fixture connects a fake line and turns on ANSI, colour and the
 * local display; a test prints and compares the bytes from TakeSent, the screen model or the door
 * record. The bytes come in a fixed order: position, colour sequence, text, reset and then a bell.
 * The last test calls BuildPrintForms directly with generated texts.
 */
#include "screen/text_output.h"

#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

const std::string E = "\x1b";

class TextOutputTest : public DoorTest {
 protected:
  TextOutputTest() {
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    door.cursorRow = 1;
    door.cursorColumn = 1;
    fake.ConnectLine();
  }
};

// The cases fill this by position, so the order of the fields must match theirs. A colourOn of -1
// sends colour sequences; 0 leaves the position, the text and the reset.
struct PrintCase {
  const char* name;
  std::string text;
  int16_t foreground, background, blink, row, column, centre, colourCodes;
  int16_t colourOn;
  std::string sent;
};

// Blinking replaces the first number of a sequence by 5. Colour 6 simply becomes 5;33;40, but
// colour 14 needs its 1 to stay bright, so 1;33;40 goes out first and the blinking copy follows.
// After a closing mark the call's own colour returns, not that of an enclosing code: in "{a@b@c{"
// the c is white, not yellow.
TEST_F(TextOutputTest, SendsExactBytes) {
  const PrintCase cases[] = {
      {"plain colour", "Hi", 14, 5, 0, 4, 10, 0, 0, -1,
       E + "[4;10f" + E + "[1;33;45mHi" + E + "[0m"},
      {"colour off", "Hi", 14, 5, 0, 4, 10, 0, 0, 0, E + "[4;10fHi" + E + "[0m"},
      {"colours out of range", "Hi", 16, 8, 0, 4, 10, 0, 0, -1,
       E + "[4;10f" + E + "[1;37;40mHi" + E + "[0m"},
      {"empty text only moves", "", 12, 0, 0, 7, 3, 0, 0, -1,
       E + "[7;3f" + E + "[1;31;40m" + E + "[0m"},
      {"blink below 8", "x", 6, 0, 1, 1, 1, 0, 0, -1, E + "[1;1f" + E + "[5;33;40mx" + E + "[0m"},
      {"blink from 8", "x", 14, 0, 1, 1, 1, 0, 0, -1,
       E + "[1;1f" + E + "[1;33;40m" + E + "[5;33;40mx" + E + "[0m"},
      {"blinking code", "<%}ENTER}>", 12, 0, 0, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[1;31;40m<" + E + "[0m" + E + "[1;37;40m" + E + "[5;37;40mENTER" + E +
           "[0m" + E + "[1;31;40m>" + E + "[0m"},
      {"codes taken literally", "<%}ENTER}>", 12, 0, 0, 1, 1, 0, 0, -1,
       E + "[1;1f" + E + "[1;31;40m<%}ENTER}>" + E + "[0m"},
      {"low-intensity code", "*@cy@!", 15, 0, 0, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[1;37;40m" + E + "[0m" + E + "[0;36;40mcy" + E + "[0m" + E +
           "[1;37;40m!" + E + "[0m"},
      {"bright code", "a{b{", 10, 1, 0, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[1;32;44ma" + E + "[0m" + E + "[1;33;44mb" + E + "[0m" + E + "[1;32;44m" +
           E + "[0m"},
      {"no closing mark", "ab^cd", 15, 0, 0, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[1;37;40mab^cd" + E + "[0m"},
      {"code inside a code resumes the call's colour", "{a@b@c{", 15, 0, 0, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[1;37;40m" + E + "[0m" + E + "[1;33;40ma" + E + "[0m" + E + "[1;36;40mb" +
           E + "[0m" + E + "[1;37;40mc" + E + "[0m" + E + "[1;37;40m" + E + "[0m"},
      {"blinking call, tail blinks too", "a~b~c", 3, 0, 1, 1, 1, 0, 1, -1,
       E + "[1;1f" + E + "[5;36;40ma" + E + "[0m" + E + "[1;34;40mb" + E + "[0m" + E +
           "[5;36;40mc" + E + "[0m"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    door.colourOn = c.colourOn;
    DoorPrint(c.text, {.foreground = c.foreground,
                       .background = c.background,
                       .blink = c.blink,
                       .row = c.row,
                       .column = c.column,
                       .centre = c.centre,
                       .colourCodes = c.colourCodes});
    // Taking the bytes also empties the record, so each case compares its own output alone.
    EXPECT_EQ(TakeSent(), c.sent);
  }
}

TEST_F(TextOutputTest, CentresOnTheVisibleText) {
  // The column is half of the free width, rounded down and at least 1: 10 characters leave 70 and
  // give 35. At 81 characters the text is not centred and the current column stays.
  struct {
    size_t length;
    int16_t column;
  } cases[] = {{10, 35}, {26, 27}, {79, 1}, {80, 1}, {81, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Set anew each time because every print moves the column; only the case of 81 characters
    // shows it.
    door.cursorColumn = 5;
    DoorPrint(std::string(c.length, 'x'), {.foreground = kWhite, .row = 2, .centre = true});
    std::string prefix = E + "[2;" + std::to_string(c.column) + "f";
    EXPECT_EQ(TakeSent().substr(0, prefix.size()), prefix);
  }
  // The colour codes do not count: " Press <ENTER> to Continue " is 27 wide.
  DoorPrint(" Press <%}ENTER}> to Continue ",
            {.foreground = kLightRed, .row = 23, .column = 1, .centre = true, .colourCodes = true});
  EXPECT_EQ(TakeSent().substr(0, 8), E + "[23;26f");
}

TEST_F(TextOutputTest, ColumnHeldAt80AndCursorClamped) {
  door.cursorColumn = 75;
  // 75 + 10 would be 85; the record stops at 80.
  DoorPrint("0123456789", {.foreground = kWhite});
  EXPECT_EQ(door.cursorColumn, 80);
  DoorPrint("", {.foreground = kWhite, .row = 40, .column = 99});
  EXPECT_EQ(door.cursorRow, 23);
  EXPECT_EQ(door.cursorColumn, 80);
}

TEST_F(TextOutputTest, BellGoesOnlyToTheLineAfterTheReset) {
  DoorPrint("!", {.foreground = kWhite, .bell = true, .row = 1, .column = 1});
  EXPECT_EQ(TakeSent(), E + "[1;1f" + E + "[1;37;40m!" + E + "[0m\a");
  EXPECT_EQ(fake.console_.screen().Bells(), 0u);
}

// A std::string variable selects the overload that changes its argument; a literal goes to the
// string_view overload, which works on a copy.
TEST_F(TextOutputTest, LetterCaseIsWrittenBack) {
  std::string text = "MiXed";
  DoorPrint(text, {.foreground = kWhite, .row = 1, .column = 1, .letterCase = 1});
  EXPECT_EQ(text, "MIXED");
  DoorPrint(text, {.foreground = kWhite, .row = 1, .column = 1, .letterCase = -1});
  EXPECT_EQ(text, "mixed");
}

TEST_F(TextOutputTest, SuppressedCodesAreSentAsTypedOnce) {
  door.suppressColourCodes = 1;
  DoorPrint("{x{", {.foreground = kWhite, .row = 1, .column = 1, .colourCodes = true});
  EXPECT_EQ(TakeSent(), E + "[1;1f" + E + "[1;37;40m{x{" + E + "[0m");
  // The flag holds for one print only: DoorPrint clears it at its end.
  EXPECT_EQ(door.suppressColourCodes, 0);
  // The plain form lost the marks all the same, so the column moved by one.
  EXPECT_EQ(door.cursorColumn, 4);
}

// Without ANSI even the position and the reset are left out. StripPass removes "*@" and "%{" with
// their opening marks, and the translation loop then removes the closing marks from the plain
// form.
TEST_F(TextOutputTest, CallerWithoutAnsiGetsThePlainForm) {
  door.ansiOn = 0;
  DoorPrint("*@cy@ and %{go{", {.foreground = kYellow,
                                .blink = true,
                                .row = 9,
                                .column = 9,
                                .centre = true,
                                .colourCodes = true});
  EXPECT_EQ(TakeSent(), "cy and go");
}

TEST_F(TextOutputTest, LocalModeSendsNothingButDrawsLocally) {
  door.localMode = 1;
  DoorPrint("Hello", {.foreground = kYellow, .background = kMagenta, .row = 4, .centre = true});
  EXPECT_EQ(TakeSent(), "");
  // Centring gives (80 - 5) / 2 = 37, which is index 36 in the row.
  EXPECT_EQ(ScreenRow(4).substr(36, 5), "Hello");          // column 37
  EXPECT_EQ(fake.console_.screen().At(4, 37).attr, 0x5E);  // yellow on magenta
}

TEST_F(TextOutputTest, NewLinesAtTheBottomSendAnExtraLineEnd) {
  door.cursorRow = 22;
  door.cursorColumn = 7;
  // A count below 1 returns before the column is set to 1.
  DoorNewLines(0);
  EXPECT_EQ(door.cursorColumn, 7);
  EXPECT_EQ(TakeSent(), "");
  // The first line end moves row 22 to 23; the second would reach 24, so the row is held at 23 and
  // an extra line end is sent, three in all.
  DoorNewLines(2);
  EXPECT_EQ(door.cursorRow, 23);
  EXPECT_EQ(door.cursorColumn, 1);
  EXPECT_EQ(TakeSent(), "\r\n\r\n\r\n");
}

TEST_F(TextOutputTest, LocalScreenScrollsOnlyTheWindow) {
  door.localMode = 1;
  fake.console_.SetWindow(1, 23);
  fake.console_.PutCell(24, 1, 'S', 0x70);
  DoorPrint("top", {.foreground = kWhite, .row = 1, .column = 1});
  // The line end on row 23 scrolls the window up by one: "bottom" moves to row 22 and "top" leaves
  // the screen, while row 24 lies outside the window.
  DoorPrint("bottom", {.foreground = kWhite, .row = 23, .column = 1, .newLine = true});
  EXPECT_EQ(ScreenRow(22).substr(0, 6), "bottom");
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "   ");
  EXPECT_EQ(fake.console_.screen().At(24, 1).ch, 'S');
}

// No fixture is used here, so the records are reset by hand.
TEST(PrintForms, AnyTextTranslatesWithoutFault) {
  ResetAllRecords();
  door.colourOn = -1;
  std::string alphabet = "~`@^|{}*%ab ";
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = round % 23;
    for (int i = 0; i < length; ++i) {
      // The fixed seed gives the same texts on every run; unsigned overflow wraps by definition.
      seed = seed * 1103515245 + 12345;
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    PrintForms forms = BuildPrintForms(text,
                                       {.foreground = static_cast<int16_t>(round % 18 - 1),
                                        .blink = static_cast<int16_t>(round % 2),
                                        .colourCodes = true},
                                       true);
    EXPECT_LE(forms.plain.size(), text.size());
    EXPECT_EQ(forms.coloured.rfind("\x1b[", 0), 0u);
  }
}

}  // namespace
