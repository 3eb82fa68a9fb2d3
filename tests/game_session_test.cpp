// Whole calls played in-process: the configuration file and DOOR.SYS in the
// door's directory, a caller on the fake line who answers the ANSI probe and
// then plays from what the screen shows.
#include "game/dialogue.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/puzzle.h"
#include "league/league.h"
#include "league/league_file.h"
#include "records/door_state.h"
#include "tests/rigged_puzzle.h"
#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

namespace {

const RiggedPuzzle kFirst = kStarPuzzle;
const std::string kFirstKey = kStarPuzzleKey;
// 5 123 456 / 1 234 = 4 151; every digit is in it.
const RiggedPuzzle kSecond{"MNBVCXZLKJ", 1234, 5123456};
const std::string kSecondKey = "MNBVCXZLKJ";
// 1 000 000 / 9 998 = 100.
const RiggedPuzzle kThird{"ABCDEFGHIJ", 9998, 1000000};

const std::string kWin = " * Solution is Correct * You WON 500 Points * ";

std::string DoorSys() {
  const char* lines[52] = {"COM1:",       "38400",
                           "8",           "1",
                           "38400",       "Y",
                           "N",           "N",
                           "N",           "JOHN SMITH",
                           "Springfield", "555-1234",
                           "555-5678",    "SECRET",
                           "100",         "5",
                           "06/14/94",    "3600",
                           "60",          "GR",
                           "24",          "N",
                           "1",           "1",
                           "12/31/99",    "7",
                           "Z",           "0",
                           "0",           "0",
                           "1000",        "01/01/70",
                           "C:\\BBS\\",   "C:\\BBS\\GEN\\",
                           "Joe Sysop",   "JOHN",
                           "00:00",       "Y",
                           "Y",           "Y",
                           "7",           "0",
                           "06/14/94",    "11:58",
                           "11:00",       "999",
                           "0",           "0",
                           "0",           "",
                           "0",           "0"};
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

class GameSessionTest : public CallerTest {
 protected:
  GameSessionTest() {
    fake.commandLine = "DVQUEST.CFG";
    dir.Write("DOOR.SYS", DoorSys());
    Configure(nullptr);
  }
  // The configuration file, with the game's own line when there is one.
  void Configure(const char* gameLine) {
    std::string text = "DOOR.SYS\r\nTest BBS\r\nJoe\r\nSysop\r\n";
    if (gameLine != nullptr) text += std::string(gameLine) + "\r\n";
    dir.Write("DVQUEST.CFG", text);
  }
  // The call: the terminal answers the ANSI probe (unless told not to), then the
  // script runs; the call must end the program and use the whole script.
  void Call(bool answersProbe = true) {
    if (answersProbe) fake.Type("\x1b[24;1R", 500);
    EXPECT_THROW(RunGame(), ProgramEnd);
    EXPECT_EQ(fake.StepsLeft(), 0u) << "the call ended before the script";
  }
  // At the main prompt: every digit of the key assigned through its number.
  void Solve(const std::string& key) {
    for (int d = 0; d < 10; ++d) {
      if (key[d] == '*') continue;
      fake.Then(std::string(1, static_cast<char>('0' + d)));
      fake.Then(std::string(1, static_cast<char>(std::tolower(key[d]))));
    }
  }
  void ExpectWin(const std::string& key) {
    fake.Then(
        [key](const VtermScreen& s) {
          // The win message stands on row 20 of the finished board.
          EXPECT_EQ(s.Text(20, 17, 62), kWin);
          EXPECT_EQ(s.Foreground(20, 20), 15);
          EXPECT_EQ(s.Background(20, 20), 1);
          EXPECT_TRUE(s.Blink(20, 20));
          EXPECT_EQ(s.Text(10, 13, 22), key);
          EXPECT_EQ(s.Text(1, 27, 51), "===> D-I-V-Q-U-E-S-T <===");
          EXPECT_EQ(s.Text(23, 26, 52), " Press <ENTER> to Continue ");
        },
        "\r");
    fake.Then(
        [](const VtermScreen& s) {
          EXPECT_EQ(s.Text(22, 24, 55), "Want another game? [Return=Y] > ");
          EXPECT_EQ(s.Text(23), std::string(80, ' '));
        },
        "\r");
  }
  static void ExpectMainPrompt(const VtermScreen& s) {
    EXPECT_EQ(s.Text(20, 22, 56), "What Number or Letter to change? > ");
  }
};

TEST_F(GameSessionTest, TwoWinsMakeAThousandPointsOnTheScoreBoard) {
  RigPuzzles({kFirst, kSecond, kThird});
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(4, 24, 55), " ===> The Game of Divquest <=== ");
        EXPECT_EQ(s.Foreground(4, 30), 14);
        EXPECT_EQ(s.Background(4, 30), 5);
        EXPECT_EQ(s.Text(10, 27, 52), "Get Instructions? [y/N] > ");
      },
      "\r");
  Solve(kFirstKey);
  ExpectWin(kFirstKey);
  Solve(kSecondKey);
  ExpectWin(kSecondKey);
  fake.Then(
      [](const VtermScreen& s) {
        ExpectMainPrompt(s);
        EXPECT_EQ(s.Text(4, 38, 41), " BAA");  // the third puzzle: 100
      },
      "-");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(1, 29, 51), "Divquest Top Ten Scores");
        EXPECT_EQ(s.Text(4, 11, 24), " 1. John Smith");
        EXPECT_EQ(s.Text(4, 57, 66), "      1000");
        EXPECT_EQ(s.Foreground(4, 12), 12);
        EXPECT_EQ(s.Text(5, 11, 21), " 2. NO NAME");
        EXPECT_EQ(s.Text(23, 26, 52), " Press <ENTER> to Continue ");
      },
      "\r");
  // Back on the board; "." on the unsolved puzzle, taken back with "n".
  fake.Then(ExpectMainPrompt, ".");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(22, 17, 62), "Solution is not correct, Quit anyway? [Y/n] > ");
      },
      "n\r");
  fake.Then(
      [](const VtermScreen& s) {
        ExpectMainPrompt(s);
        EXPECT_EQ(s.Text(22), std::string(80, ' '));
        EXPECT_EQ(s.Text(4, 38, 41), " BAA");  // the board still stands
      },
      ".");
  fake.Then("y\r");
  Call();
  EXPECT_EQ(callerScore, 1000);
  EXPECT_EQ(fake.Screen().Text(12, 26, 52), "The solution was ABC*****IJ");
  EXPECT_NE(dir.Read("Dvquest.BUL").find(" 1000 ,John Smith\r\n"), std::string::npos);
}

// A member of a league: "-" shows the board's own top ten as always, then after
// Enter the league top ten (rank, name, board, score), then the board again.
TEST_F(GameSessionTest, LeagueTopTenFollowsTheBoardsOwn) {
  dir.Write(kLeagueFileName,
            "league = Puzzle Masters\naddress = 2:250/1\nrole = member\nboard = Alpha BBS\n"
            "hub = 2:250/0\noutbound = outbound\ninbound = inbound\n");
  dir.Write("outbound/.keep", "");
  programName = "Divquest";
  const std::string table =
      "DVQUEST LEAGUE TABLE 1\nleague\tPuzzle Masters\nfrom\t2:250/0\nto\t2:250/1\n"
      "sequence\t4\ntime\t0\nrow\t2500\t2:250/2\tBeta BBS\tZed Zonk\n"
      "row\t500\t2:250/1\tAlpha BBS\tAnn Archer\nend\n";
  ImportRequest request;
  request.files = {dir.Write("inbound/t2-250-1-0-4.dql", table).string()};
  ImportReport imported = RunLeagueImport(request, 0);
  ASSERT_EQ(imported.exitCode, 0) << imported.text;
  RigPuzzles({kFirst, kSecond});
  fake.Then("\r");
  Solve(kFirstKey);
  ExpectWin(kFirstKey);
  fake.Then(ExpectMainPrompt, "-");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(1, 29, 51), "Divquest Top Ten Scores");
        EXPECT_EQ(s.Text(4, 11, 24), " 1. John Smith");
      },
      "\r");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(1, 21, 59), "Divquest League Top Ten: Puzzle Masters");
        EXPECT_EQ(s.Text(4, 11, 75),
                  " 1. Zed Zonk                     Beta BBS                    2500");
        EXPECT_EQ(s.Text(5, 11, 75),
                  " 2. Ann Archer                   Alpha BBS                    500");
        EXPECT_EQ(s.Foreground(4, 15), 12);
        EXPECT_EQ(s.Foreground(5, 15), 11);
        EXPECT_EQ(s.Text(6, 1, 79), std::string(79, '='));
        EXPECT_EQ(s.Text(23, 26, 52), " Press <ENTER> to Continue ");
      },
      "\r");
  fake.Then(ExpectMainPrompt, ".");
  fake.Then("y\r");
  Call();
  // The win went to the hub as well.
  EXPECT_NE(dir.Read("outbound/00fa0000.flo").find("s2-250-1-0-1.dql"), std::string::npos);
}

class QuitTest : public GameSessionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuitTest, UnsolvedQuitShowsTheSolution) {
  RigPuzzles({kFirst});
  fake.Then("\r");
  fake.Then(".");
  fake.Then(GetParam());
  Call();
  const VtermScreen& s = fake.Screen();
  EXPECT_EQ(s.Text(12, 26, 52), "The solution was " + kFirstKey);
  EXPECT_EQ(s.Foreground(12, 30), 10);
  EXPECT_EQ(s.Text(4), std::string(80, ' '));  // on a cleared screen
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitTest, ::testing::Values("\r", "y\r", "Y\r", "yes\r"));

TEST_F(GameSessionTest, EqualsShowsTheAnswerAndOffersAnotherGame) {
  RigPuzzles({kFirst, kSecond});
  fake.Then("n");  // no instructions
  fake.Then("=");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(22, 23, 55), "The correct answer is: " + kFirstKey);
        EXPECT_EQ(s.Foreground(22, 24), 10);
      },
      "\r");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(21, 20, 58), "Play another Game of Divquest? [Y/n] > ");
      },
      "\r");
  fake.Then(
      [](const VtermScreen& s) {
        ExpectMainPrompt(s);
        EXPECT_EQ(s.Text(6, 28, 31), "NBVC");  // the second puzzle's divisor
        EXPECT_EQ(s.Text(21), std::string(80, ' '));
      },
      "=");
  fake.Then("\r");
  fake.Then("N\r");
  callerScore = 500;  // points of earlier games stay
  Call();
  EXPECT_EQ(callerScore, 500);
}

TEST_F(GameSessionTest, RefusalsComeAndGoOnRow22) {
  RigPuzzles({kFirst});
  fake.Then("\r");
  fake.Then("7");  // the "*" digit
  fake.Then("i");  // the letter of the "*" digit
  fake.Then("2");  // a digit, then Enter alone for its letter
  fake.Then("\r");
  fake.Then("e");
  fake.Then(
      [](const VtermScreen& s) {
        ExpectMainPrompt(s);
        EXPECT_EQ(s.Text(22), std::string(80, ' '));  // every message has gone again
        EXPECT_EQ(s.Text(4, 38, 41), "W22P");
      },
      ".");
  fake.Then("\r");
  Call();
  std::vector<std::string> messages = TextsAt(fake.Transcript(), 22);
  messages.resize(4);
  EXPECT_EQ(messages, (std::vector<std::string>{" [*] = Number NOT in solution",
                                                "Not a Valid Letter!", "Letter already used!",
                                                "Solution is not correct, Quit anyway? [Y/n] > "}));
}

// A letter the board refuses and "=" come in one read; the caller hangs up
// while the refusal stands. The pause ends at the hang-up, the call with it,
// and "=" is never acted on: no solution goes to the dead line.
TEST_F(GameSessionTest, HangUpDuringTheRefusalEndsTheCallAndKeysTypedAheadDie) {
  RigPuzzles({kFirst});
  fake.Then("\r");
  int64_t hangUp = -1;
  fake.Then(
      [this, &hangUp](const VtermScreen& s) {
        ExpectMainPrompt(s);
        hangUp = fake.clock_.NowMs() + 1000;  // inside the refusal's three seconds
        fake.line->hangUpAtMs = hangUp;
      },
      "i=");
  Call();
  EXPECT_EQ(fake.clock_.NowMs(), hangUp);  // nothing more was waited for
  const std::string& sent = fake.Transcript();
  EXPECT_NE(sent.find("Not a Valid Letter!"), std::string::npos);
  EXPECT_EQ(sent.find("The correct answer is"), std::string::npos);
  EXPECT_EQ(sent.find("Thank you for using"), std::string::npos);
  EXPECT_NE(fake.console_.screen().RowText(10).find("Carrier lost"), std::string::npos);
}

TEST_F(GameSessionTest, BangTogglesColourAndRedraws) {
  RigPuzzles({kFirst});
  fake.Then("\r");
  fake.Then([](const VtermScreen& s) { EXPECT_EQ(s.Foreground(4, 38), 11); }, "!");
  fake.Then(
      [](const VtermScreen& s) {
        ExpectMainPrompt(s);
        EXPECT_EQ(s.Text(4, 38, 41), "WEEP");
        EXPECT_NE(s.Foreground(4, 38), 11);
        EXPECT_NE(s.Background(7, 50), 1);
      },
      "!");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Foreground(4, 38), 11);
        EXPECT_EQ(s.Background(7, 50), 1);
      },
      ".");
  fake.Then("\r");
  Call();
  EXPECT_EQ(door.colourOn, -1);
}

TEST_F(GameSessionTest, InstructionsOnYesThenTheFirstBoard) {
  for (const char* yes : {"y", "Y"}) {
    SCOPED_TRACE(yes);
    ResetAllRecords();
    RigPuzzles({kFirst});
    fake.Then(yes);
    fake.Then(
        [](const VtermScreen& s) {
          EXPECT_EQ(s.Text(2, 1, 67),
                    "     The program will generate a puzzle showing a division problem ");
          EXPECT_EQ(s.Text(23, 19, 60), " Press <ENTER> to Continue or <E> to Exit ");
        },
        "\r");
    fake.Then(
        [](const VtermScreen& s) {
          EXPECT_EQ(s.Text(3, 1, 67),
                    "equal sign will show the full solution.                            ");
        },
        "\r");
    fake.Then(ExpectMainPrompt, ".");
    fake.Then("\r");
    Call();
  }
}

TEST_F(GameSessionTest, CallerWithoutAnsiIsTurnedAway) {
  fake.Then(
      [](const VtermScreen& s) {
        bool found = false;
        for (int row = 1; row <= 24; ++row)
          found |= s.Text(row).find("You must be ANSI compatible to play this game") !=
                   std::string::npos;
        EXPECT_TRUE(found);
      },
      "\r");
  Call(false);
  const std::string& sent = fake.Transcript();
  EXPECT_EQ(sent.find("Get Instructions"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[12;"), std::string::npos);  // plain text, no positioning
}

TEST_F(GameSessionTest, GameLineYesShowsTheAnswerToTheSysopOnly) {
  struct {
    const char* line;
    bool shown;
  } cases[] = {{"yes", true}, {"YES", true}, {"YES ", false}, {"NO", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line == nullptr ? "no game line" : c.line);
    ResetAllRecords();
    Configure(c.line);
    RigPuzzles({kFirst});
    fake.Then("\r");
    fake.Then(
        [&](const VtermScreen&) {
          EXPECT_EQ(fake.console_.screen().RowText(1).substr(0, 10) == kFirstKey, c.shown);
        },
        ".");
    fake.Then("\r");
    const size_t before = fake.Transcript().size();
    Call();
    // The caller sees the key only with the solution at the end.
    std::string sent = fake.Transcript().substr(before);
    EXPECT_EQ(sent.find(kFirstKey), sent.find("The solution was " + kFirstKey) + 17);
  }
}

TEST_F(GameSessionTest, MissingConfigurationFileEndsInTheErrorReport) {
  fake.commandLine = "NOWHERE.CFG";
  Call(false);
  EXPECT_NE(dir.Read("LINTEL.ERR").find("Lintel: ERROR #  53  in Line"), std::string::npos);
  EXPECT_EQ(fake.Transcript(), "");  // the caller is told nothing
}

// Where a byte below 32 other than CR, LF and the form feed (the door's clear
// before it knows the terminal) stands in `bytes`, or an ESC that does not open
// a control sequence of the kind the door sends (ESC [, digits and semicolons,
// a letter): "" when none does.
std::string ForeignControl(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n' || c == '\f' || (c >= 32 && c != 127)) continue;
    size_t end = i + 2;
    while (c == 27 && end < bytes.size() && (std::isdigit(bytes[end]) || bytes[end] == ';')) ++end;
    if (c == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[' && end < bytes.size() &&
        std::isalpha(bytes[end])) {
      i = end;
      continue;
    }
    return "byte " + std::to_string(c) + " at " + std::to_string(i) + ": " + bytes.substr(i, 20);
  }
  return "";
}

// A drop file and a configuration written by someone who meant harm, and a
// score file from before names were cleaned: what the caller and every later
// caller get holds nothing but the door's own control sequences.
TEST_F(GameSessionTest, EscapeSequencesInNamesReachNoScreen) {
  const std::string esc = "\x1b";
  std::string doorSys = DoorSys();
  doorSys.replace(doorSys.find("JOHN SMITH"), 10,
                  "JOHN" + esc + "]0;PWNED\x07" + esc + "[2J" + esc + "[31mSMITH\x7f");
  dir.Write("DOOR.SYS", doorSys);
  dir.Write("DVQUEST.CFG", "DOOR.SYS\r\nTest" + esc + "[5mBBS\r\nJoe\r\nSysop\r\n");
  std::string scores = "Dvquest.BLT\r\n 900 ,Old" + esc + "[2JTimer\r\n";
  for (int i = 0; i < 9; ++i) scores += "0,NO NAME\r\n";
  dir.Write("Dvquest.BUL", scores);
  RigPuzzles({kFirst, kSecond});
  fake.Then("\r");
  Solve(kFirstKey);
  ExpectWin(kFirstKey);
  fake.Then("-");
  fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(1, 29, 51), "Divquest Top Ten Scores");
        EXPECT_EQ(s.Text(4, 11, 26), " 1. Old [2JTimer");
        EXPECT_EQ(s.Text(5, 11, 20), " 2. John ]");
      },
      "\r");
  fake.Then(".");
  fake.Then("y\r");
  Call();
  EXPECT_EQ(ForeignControl(fake.Transcript()), "");
  EXPECT_NE(fake.Transcript().find("Test [5mBBS"), std::string::npos);  // the goodbye
  for (const char* written : {"Dvquest.BUL", "Dvquest.BLT", "DvquestG.BLT"})
    EXPECT_EQ(ForeignControl(dir.Read(written)), "") << written;
  EXPECT_EQ(ForeignControl(dir.Read("DOOR.SYS")), "");
}

TEST_F(GameSessionTest, LocalModePlaysAtTheConsole) {
  fake.commandLine = "LOCAL";
  fake.atConsole = true;
  RigPuzzles({kFirst});
  const ScreenModel& local = fake.console_.screen();
  fake.Then(
      [&](const VtermScreen&) {
        EXPECT_EQ(local.RowText(10).substr(26, 26), "Get Instructions? [y/N] > ");
      },
      "\r");
  fake.Then("=");
  fake.Then(
      [&](const VtermScreen&) {
        EXPECT_EQ(local.RowText(22).substr(22, 33), "The correct answer is: " + kFirstKey);
        EXPECT_EQ(local.RowText(23).substr(25, 27), " Press <ENTER> to Continue ");
      },
      "\r");
  fake.Then("n\r");
  Call(false);
  EXPECT_EQ(fake.Transcript(), "");  // no line in local mode
  EXPECT_EQ(fake.line->opens, 0);
}

}  // namespace

#endif
