#include "door/shell.h"

#include "door/error_report.h"
#include "door/input.h"
#include "door/sysop_keys.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "tests/sysop_fixture.h"
#include "tests/vterm_screen.h"

namespace {

// A caller's screen in several colours: a centred title, a blinking word, a row
// and a row 22 that fill all 80 columns, and a question on row 20.
void DrawCallersScreen() {
  DoorClearScreen(0);
  DoorPrint(" Divquest ",
            {.foreground = kYellow, .background = kMagenta, .row = 1, .centre = true});
  DoorPrint("blinking", {.foreground = kLightRed, .blink = true, .row = 3, .column = 10});
  DoorPrint("ABCD", {.foreground = kLightCyan, .row = 3, .column = 30});
  DoorPrint("-", {.foreground = kRed});
  DoorPrint("EFGH", {.foreground = kLightBlue, .background = kCyan});
  for (int16_t row = 5; row <= 12; ++row)
    DoorPrint(std::string(static_cast<size_t>(row) * 5, static_cast<char>('a' + row)),
              {.foreground = static_cast<int16_t>(row), .row = row, .column = row});
  DoorPrint(std::string(80, '='),
            {.foreground = kWhite, .background = kBlue, .row = 14, .column = 1});
  DoorPrint(std::string(79, '~') + "|", {.foreground = kLightGreen, .row = 22, .column = 1});
  DoorPrint("Your answer? ", {.foreground = kYellow, .row = 20, .column = 1});
}

struct Interruption {
  const char* name;
  bool shell;  // F5, else F10
  bool shellWorks;
};

class RestoreTest : public SysopTest, public ::testing::WithParamInterface<Interruption> {
 protected:
  struct Seen {
    std::string sent;
    std::string answer;
    ScreenModel local;
  };

  // The caller answers "abc"; with `interrupted` the sysop breaks in after "ab".
  Seen Play(bool interrupted) {
    SetUpCall();
    fake.shellWorks = GetParam().shellWorks;
    DrawCallersScreen();
    fake.Type("a", 1000);
    fake.Type("b", 2000);
    int next = 3;
    if (interrupted && GetParam().shell) {
      fake.console_.Press(std::string("\0?", 2), next++ * 1000);
      fake.Type("\r", next++ * 1000);  // the continue prompt after the shell
    } else if (interrupted) {
      fake.console_.Press(std::string("\0D", 2), next++ * 1000);
      fake.Type("hello there\r", next++ * 1000);
      fake.console_.Press("\x1b", next++ * 1000);
      fake.Type("\r", next++ * 1000);  // the continue prompt after the chat
    }
    fake.Type("c\r", next * 1000);
    DoorInput({.echoForeground = kWhite, .returnAtMax = true, .echo = true});
    return {TakeSent(), door.lastAnswer, fake.console_.screen()};
  }
};

TEST_P(RestoreTest, CallersScreenAndAnswerComeBackAsTheyWere) {
  Seen plain = Play(false);
  Seen broken = Play(true);
  EXPECT_EQ(broken.answer, "abc");
  EXPECT_EQ(plain.answer, "abc");
  EXPECT_NE(broken.sent.size(), plain.sent.size());

  // The sysop's screen, rows 1..23, cell by cell.
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(broken.local.At(row, column), plain.local.At(row, column))
          << "local row " << row << " column " << column;

#ifdef DVQUEST_HAVE_VTERM
  VtermScreen before, after;
  before.Feed(plain.sent);
  after.Feed(broken.sent);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(after.Text(row), before.Text(row)) << "caller row " << row;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(after.Background(row, column), before.Background(row, column))
          << "caller row " << row << " column " << column;
      if (before.At(row, column) == ' ') continue;  // a blank's pen colour shows nowhere
      EXPECT_EQ(after.Foreground(row, column), before.Foreground(row, column))
          << "caller row " << row << " column " << column;
      EXPECT_EQ(after.Blink(row, column), before.Blink(row, column))
          << "caller row " << row << " column " << column;
    }
  }
  EXPECT_EQ(after.CursorRow(), before.CursorRow());
  EXPECT_EQ(after.CursorColumn(), before.CursorColumn());
  EXPECT_EQ(before.Text(20, 1, 16), "Your answer? abc");
#else
  GTEST_SKIP() << "no libvterm: the caller's screen was not checked";
#endif
}

INSTANTIATE_TEST_SUITE_P(SysopBreaks, RestoreTest,
                         ::testing::Values(Interruption{"Shell", true, true},
                                           Interruption{"ShellThatCannotStart", true, false},
                                           Interruption{"Chat", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

class ShellTest : public SysopTest {};

TEST_F(ShellTest, CallerIsToldAndWelcomedBack) {
  DoorPrint("Your answer? ", {.foreground = kYellow, .row = 20, .column = 1});
  TakeSent();
  fake.Type("\r");
  SysopShell();
  EXPECT_EQ(fake.shellRuns, 1);
  std::string sent = TakeSent();
  size_t notice =
      sent.find("\r\n\x1b[21;1f\x1b[1;31;40mSysop has exited to DOS ...\x1b[0m\r\n\r\n");
  size_t back = sent.find("\x1b[3;25f\x1b[1;36;40mI'm back. Thanks for waiting!\x1b[0m\r\n");
  EXPECT_NE(notice, std::string::npos);
  EXPECT_NE(back, std::string::npos);
  EXPECT_LT(notice, back);
  EXPECT_FALSE(fake.files().Exists("LINTEL.ERR"));
  // The local screen was the shell's: window 1..25 while it ran, 1..23 after.
  EXPECT_EQ(fake.console_.screen().WindowBottom(), 23);
}

TEST_F(ShellTest, ShellThatCannotStartIsLoggedAndTheCallGoesOn) {
  fake.shellWorks = false;
  fake.Type("\r");
  std::string date = DateText(), time = TimeText();
  SysopShell();
  EXPECT_EQ(dir.Read("LINTEL.ERR"), ErrorLogLine(68, 5, date, time) + "\r\n");
  EXPECT_NE(TakeSent().find("I'm back. Thanks for waiting!"), std::string::npos);
}

TEST_F(ShellTest, NoShellWithoutTheSysopsOwnTerminal) {
  // The attached sysop's F5 (no terminal of the door's, or one that is not his):
  // he is told on row 25, the caller sees and waits for nothing.
  for (DoorTerminal terminal :
       {DoorTerminal::None, DoorTerminal::CallersLine, DoorTerminal::Untrusted}) {
    SCOPED_TRACE(static_cast<int>(terminal));
    SetUpCall();
    fake.terminal = terminal;
    fake.shellRuns = 0;
    TakeSent();
    int64_t before = fake.clock_.NowMs();
    SysopKey(0x3F00);
    EXPECT_EQ(fake.shellRuns, 0);
    EXPECT_EQ(TakeSent(), "");
    EXPECT_EQ(fake.clock_.NowMs(), before);
    EXPECT_EQ(Row(25).find(" F5: the shell needs the door's own terminal, trusted as the sysop's"),
              0u)
        << Row(25);
    EXPECT_FALSE(fake.files().Exists("LINTEL.ERR"));
    UpdateStatusLine();  // the next drawing of the status line takes the word away
    EXPECT_NE(Row(25).find("HOME=Help"), std::string::npos) << Row(25);
  }
}

#ifdef DVQUEST_HAVE_VTERM
// The caller gets his own screen back, not the local one: with the local display
// switched off (the local screen is blank) and with a line only the sysop may see
// (the answer key on row 1 of the local screen).
TEST_F(ShellTest, CallerGetsHisOwnScreenBackNotTheLocalOne) {
  for (bool displayOff : {true, false}) {
    SCOPED_TRACE(displayOff ? "local display off" : "sysop-only text");
    SetUpCall();
    DrawCallersScreen();
    if (displayOff) {
      SysopKey(0x4300);  // F9: the local screen goes blank
    } else {
      fake.console_.MoveCursor(1, 1);
      fake.console_.Print("QWERTYU*OP");  // as the game shows the key to the sysop
    }
    VtermScreen before;
    before.Feed(TakeSent());
    fake.Type("\r");
    SysopShell();
    VtermScreen after;
    after.Feed(TakeSent());
    for (int row = 2; row <= 23; ++row) {
      if (row == 20) continue;  // the question's line, where the cursor is put back
      EXPECT_EQ(after.Text(row), before.Text(row)) << "caller row " << row;
    }
    EXPECT_EQ(after.Text(1), before.Text(1));
    EXPECT_EQ(after.Text(1).find("QWERTYU"), std::string::npos);
  }
}
#endif

}  // namespace
