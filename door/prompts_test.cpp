#include "door/prompts.h"

#include "records/caller_record.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"
#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

namespace {

const std::string E = "\x1b";

class PromptsTest : public CallerTest {
 protected:
  PromptsTest() {
    shortName = "Dvquest";
    programName = "Divquest";
    AnsiCallerOnTheLine();
  }
  // Text on rows 10 and 23 for the prompts to keep or to replace.
  void FillRows() {
    DoorPrint("row ten", {.foreground = kWhite, .row = 10, .column = 1});
    DoorPrint("row twenty-three", {.foreground = kWhite, .row = 23, .column = 1});
  }
  std::string LocalRow(int row) { return fake.console_.screen().RowText(row); }
};

struct PromptCase {
  const char* name;
  void (*prompt)();
  int16_t ansiOn, localMode, row, column;
  // At the wait: the prompt's row and the text there, from `from`.
  int shownRow, from;
  std::string shown;
  // After the key: the cursor record.
  int16_t rowAfter, columnAfter;
};

const std::string kContinue = " Press <ENTER> to Continue ";
const std::string kExit = " Press <ENTER> to Continue or <E> to Exit ";
const std::string kPlainContinue = std::string(27, ' ') + " Press <ENTER> to Continue ";
const std::string kPlainExit = std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit";

TEST_F(PromptsTest, ShowPromptWhereTheCallerCanSeeIt) {
  const PromptCase cases[] = {
      {"ANSI, row 10", PressEnterPrompt, -1, 0, 10, 30, 23, 26, kContinue, 23, 1},
      {"ANSI, exit wording", PressEnterOrExitPrompt, -1, 0, 10, 30, 23, 19, kExit, 23, 1},
      {"ANSI, row 23 scrolls first", PressEnterPrompt, -1, 0, 23, 40, 23, 26, kContinue, 23, 1},
      {"ANSI, local mode", PressEnterPrompt, -1, 1, 10, 30, 23, 26, kContinue, 10, 30},
      {"ANSI, local mode at row 23", PressEnterOrExitPrompt, -1, 1, 23, 40, 23, 19, kExit, 23, 1},
      // Its line end at row 23 has scrolled the sysop's window by one line.
      {"no ANSI, row 5", PressEnterPrompt, 0, 0, 5, 9, 22, 1, kPlainContinue, 23, 1},
      {"no ANSI, exit wording", PressEnterOrExitPrompt, 0, 0, 5, 9, 22, 1, kPlainExit, 23, 1},
      {"no ANSI, local mode", PressEnterPrompt, 0, 1, 5, 9, 6, 1, kPlainContinue, 7, 1},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    door.ansiOn = -1;
    door.localMode = 0;
    DoorClearScreen(0);
    FillRows();
    fake.Screen();
    door.ansiOn = c.ansiOn;
    door.localMode = c.localMode;
    door.cursorRow = c.row;
    door.cursorColumn = c.column;
    fake.atConsole = c.localMode == 1;
    const bool remote = c.localMode == 0;
    fake.Then(
        [&](const VtermScreen& screen) {
          // The caller's screen for a remote call, the sysop's in local mode.
          std::string row =
              remote && c.ansiOn == -1 ? screen.Text(c.shownRow) : LocalRow(c.shownRow);
          EXPECT_EQ(row.substr(static_cast<size_t>(c.from - 1), c.shown.size()), c.shown);
          if (c.ansiOn == -1 && remote) {
            EXPECT_EQ(screen.Foreground(23, c.from + 1), 12);  // "P"
            EXPECT_EQ(screen.Foreground(23, c.from + 8), 15);  // "E" of ENTER
            EXPECT_TRUE(screen.Blink(23, c.from + 8));
            EXPECT_FALSE(screen.Blink(23, c.from + 1));
          }
        },
        "x");
    c.prompt();
    EXPECT_EQ(fake.StepsLeft(), 0u);
    EXPECT_EQ(door.lastAnswer, "x");
    EXPECT_EQ(door.suppressInputNewline, 0);
    EXPECT_EQ(door.cursorRow, c.rowAfter);
    EXPECT_EQ(door.cursorColumn, c.columnAfter);
    const VtermScreen& screen = fake.Screen();
    if (c.ansiOn == -1) {
      // The prompt has gone again; the key was not echoed.
      EXPECT_EQ(LocalRow(23), std::string(80, ' '));
      if (remote) {
        EXPECT_EQ(screen.Text(23), std::string(80, ' '));
      }
      // Above it the screen stands as it was, moved up one line by a prompt at row 23.
      int tenNow = c.row == 23 ? 9 : 10;
      EXPECT_EQ(LocalRow(tenNow).substr(0, 7), "row ten");
      if (remote) {
        EXPECT_EQ(screen.Text(tenNow, 1, 7), "row ten");
      }
    }
  }
}

TEST_F(PromptsTest, WithoutAnsiThePromptIsALineOfItsOwn) {
  door.ansiOn = 0;
  door.cursorRow = 5;
  door.cursorColumn = 9;
  fake.Type(" ");
  PressEnterPrompt();
  EXPECT_EQ(door.lastAnswer, " ");
  std::string sent = fake.Transcript();
  // Row 23 blanked (which moves the record there), then the prompt and its line
  // end, the extra one of the bottom row included; nothing positions the text.
  EXPECT_EQ(sent, E + "[1;37;40m" + E + "[0K" + kPlainContinue + "\r\n\r\n");
}

TEST_F(PromptsTest, EnterLeavesAnEmptyAnswer) {
  fake.Type("\r");
  PressEnterOrExitPrompt();
  EXPECT_EQ(door.lastAnswer, "");
}

// The caller's screen as it stands while the top-ten prompt waits.
struct TopTenView {
  std::string rows[24];
  int foreground[24][81] = {};
};

class TopTenTest : public PromptsTest {
 protected:
  TopTenView Show() {
    TopTenView view;
    fake.Then(
        [&](const VtermScreen& screen) {
          for (int row = 1; row <= 23; ++row) {
            view.rows[row] = screen.Text(row);
            for (int column = 1; column <= 80; ++column)
              view.foreground[row][column] = screen.Foreground(row, column);
          }
        },
        "\r");
    ShowTopTen();
    EXPECT_EQ(fake.StepsLeft(), 0u);
    return view;
  }
};

TEST_F(TopTenTest, ShowsTheBulletinTheScoreFileNames) {
  std::string scores = "BULLETIN\\TOP.BLT\r\n";
  for (int i = 0; i < 10; ++i) scores += "0,NO NAME\r\n";
  dir.Write("Dvquest.BUL", scores);
  std::string bulletin;
  for (int i = 1; i <= 16; ++i) bulletin += "bulletin line " + std::to_string(i) + "\r\n";
  dir.Write("bulletin/top.blt", bulletin);

  TopTenView view = Show();
  EXPECT_EQ(bulletinName, "BULLETIN\\TOP.BLT");
  const int colours[15] = {0, 15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};
  for (int row = 1; row <= 14; ++row) {
    SCOPED_TRACE(row);
    std::string line = "bulletin line " + std::to_string(row);
    EXPECT_EQ(view.rows[row].substr(0, line.size() + 1), line + " ");
    EXPECT_EQ(view.foreground[row][1], colours[row]);
  }
  EXPECT_EQ(view.rows[15], std::string(80, ' '));  // lines after the 14th are not shown
  EXPECT_EQ(view.rows[23].substr(25, kContinue.size()), kContinue);
}

TEST_F(TopTenTest, ShowsTheListTheScoreBoardWrote) {
  caller.userName = "JOHN SMITH";
  RecordScore(1500);
  TopTenView view = Show();
  EXPECT_EQ(view.rows[1].substr(28, 23), "Divquest Top Ten Scores");
  EXPECT_EQ(view.rows[4].substr(10, 14), " 1. John Smith");
  EXPECT_EQ(view.rows[4].substr(56, 10), "      1500");
  EXPECT_EQ(view.rows[13].substr(9, 13), " 10. NO NAME ");
  EXPECT_EQ(view.rows[14], std::string(79, '=') + " ");
}

// A score file 300 bytes short of the read limit, its names of 100 KB each: the
// names are cut when the files are written, so the bulletin the top ten shows
// stays far below the limit (no error 7), and so does the score file.
TEST_F(TopTenTest, ScoreFileNearTheReadLimitStillShowsTheTopTen) {
  std::string scores = "Dvquest.BLT\r\n";
  for (int i = 0; i < 10; ++i)
    scores += std::to_string(9000 - i) + "," + std::string(104'819, static_cast<char>('a' + i)) + "\r\n";
  ASSERT_GT(scores.size(), (1u << 20) - 400);
  ASSERT_LE(scores.size(), 1u << 20);
  dir.Write("Dvquest.BUL", scores);
  caller.userName = "JOHN SMITH";
  RecordScore(10);  // too low to enter: the files are written again all the same
  TopTenView view = Show();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINTEL.ERR"));
  // Each long name puts its score on a line of its own.
  EXPECT_EQ(view.rows[4], std::string(10, ' ') + " 1. " + std::string(kLongestScoreName, 'a'));
  EXPECT_EQ(view.rows[5].substr(56, 10), "      9000");
  EXPECT_EQ(view.rows[6], std::string(10, ' ') + " 2. " + std::string(kLongestScoreName, 'b'));
  for (const char* file : {"Dvquest.BUL", "Dvquest.BLT", "DvquestG.BLT"})
    EXPECT_LT(std::filesystem::file_size(dir.path() / file), 2000u) << file;
}

TEST_F(TopTenTest, DamagedScoreFileIsDeletedWithAnApology) {
  dir.Write("Dvquest.BUL", "123456789");  // 9 bytes
  bulletinName = "NOWHERE.BLT";
  TopTenView view = Show();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BUL"));
  const std::string sorry = "Sorry, couldn't find the Top Ten List!";
  EXPECT_EQ(view.rows[3].substr(20, sorry.size()), sorry);
  EXPECT_EQ(view.foreground[3][21], 12);
  EXPECT_NE(fake.Transcript().find(sorry + E + "[0m\a"), std::string::npos);  // with a bell
}

TEST_F(TopTenTest, ShortBulletinEndsInTheErrorReport) {
  dir.Write("Dvquest.BUL", "SHORT.BLT\r\n" + std::string(100, 'x') + "\r\n");
  dir.Write("SHORT.BLT", "one\r\ntwo\r\n");
  EXPECT_THROW(ShowTopTen(), ProgramEnd);
  EXPECT_NE(dir.Read("LINTEL.ERR").find("ERROR #  62  in Line 0 "), std::string::npos);
}

}  // namespace

#endif
