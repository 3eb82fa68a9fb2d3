/*
 * Shows the continue prompts and two score screens, each of which ends by waiting at the plain
 * continue prompt. The prompts share one routine and leave the key in door.lastAnswer, where the
 * exit wording's caller has to look for an E. The board's list is found through the score file,
 * whose first line names the bulletin to show, and a run-time error there goes to the error
 * report. The league list is optional, so its errors only reach the league's sysop.
 */
#include "door/prompts.h"

#include "door/error_report.h"
#include "door/input.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "league/league.h"
#include "league/league_bulletin.h"
#include "league/league_state.h"
#include "platform/clock.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

// Both continue prompts: row 23 made free, the prompt shown, one key read
// without echo, and for an ANSI caller row 23 blanked again and the cursor
// record put back where the prompt found it.
void ContinuePrompt(std::string_view ansiText, std::string_view plainText) {
  if (door.cursorRow == 23) {
    DoorNewLines(1);
  } else {
    DoorClearToEol(23, 1, 0);
  }
  // The position is saved only after row 23 was freed, which may itself move the record: from row
  // 10, column 30 a remote call ends at 23, 1, local mode at 10, 30.
  const bool ansi = door.ansiOn == -1;
  const int16_t savedRow = door.cursorRow;
  const int16_t savedColumn = door.cursorColumn;
  if (ansi) {
    DoorPrint(
        ansiText,
        {.foreground = kLightRed, .row = 23, .column = 1, .centre = true, .colourCodes = true});
  } else {
    if (door.cursorRow < 23) DoorNewLines(1);
    DoorPrint(plainText, {.foreground = kWhite, .newLine = true});
  }
  // Must be set before each such read, as DoorInput clears it; without it the key would end the
  // line and scroll the screen at row 23.
  door.suppressInputNewline = 1;
  DoorInput({.maxLength = 1,
             .echoForeground = kLightGreen,
             .returnAtMax = true,
             .promptForeground = kLightCyan});
  if (ansi) {
    DoorClearToEol(23, 1, 0);
    door.cursorRow = savedRow;
    door.cursorColumn = savedColumn;
  }
}

constexpr int16_t kBulletinColours[14] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};

void ShowBulletin() {
  DoorClearScreen(0);
  const std::string scoreFile = MakeScoreFileName();
  std::string scores;
  // Without a score file, bulletinName keeps the value it had.
  if (ReadIfThere(scoreFile, scores)) {
    if (scores.size() < 10) {
      Os().files().Remove(scoreFile);
      DoorNewLines(2);
      DoorPrint("Sorry, couldn't find the Top Ten List!",
                {.foreground = kLightRed, .bell = true, .newLine = true, .centre = true});
      PressEnterPrompt();
      return;
    }
    std::vector<std::string> lines = SplitTextLines(scores).lines;
    if (lines.empty()) ThrowRuntimeError(62, scoreFile);  // read past its end
    bulletinName = lines.front();
  }
  DoorClearScreen(0);
  TextLines bulletin = ReadTextFile(bulletinName);
  // Checked before the loop, which indexes 14 lines and 14 colours unconditionally.
  if (bulletin.lines.size() < 14) ThrowRuntimeError(62, bulletinName);
  for (size_t i = 0; i < 14; ++i) {
    BlankControlCharacters(bulletin.lines[i]);  // a bulletin written before names were cleaned
    DoorPrint(bulletin.lines[i], {.foreground = kBulletinColours[i], .newLine = true});
  }
  PressEnterPrompt();
}

}  // namespace

void PressEnterPrompt() {
  // The plain text gets no positioning, so 27 blanks roughly centre its 27 characters in 80
  // columns.
  ContinuePrompt(" Press <%}ENTER}> to Continue ",
                 std::string(27, ' ') + " Press <ENTER> to Continue ");
}

void PressEnterOrExitPrompt() {
  ContinuePrompt(" Press <%}ENTER}> to Continue or <%}E}> to Exit ",
                 std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit");
}

void ShowTopTen() {
  try {
    ShowBulletin();
  } catch (const RuntimeError& e) {
    ErrorReport(e);
  }
}

void ShowLeagueTopTen() {
  std::vector<std::string> lines;
  try {
    // Everything that can fail on reading comes before the screen is cleared.
    LeagueView view = CurrentLeagueView();
    if (!view.configured) return;
    const std::string bulletin = LeagueBulletinName(BoardBulletinName());
    if (Os().files().Exists(bulletin))
      lines = ReadTextFile(bulletin).lines;
    else
      lines = LeagueTopTenLines(view.league, view.rows, DateText(), TimeText());
  } catch (const RuntimeError& e) {
    TellLeagueSysop("league: the league top ten cannot be shown (" + e.detail + ")");
    return;
  }
  DoorClearScreen(0);
  for (size_t i = 0; i < lines.size() && i < 14; ++i) {
    BlankControlCharacters(lines[i]);
    // With 14 lines, indexes 2 and 13 are yellow; with more, the last is never shown.
    const bool rule = i == 2 || i + 1 == lines.size();
    const int16_t colour = i == 0 ? kWhite : i == 1 ? kLightGreen : rule ? kYellow
                           : i == 3 ? kLightRed : kLightCyan;
    DoorPrint(lines[i], {.foreground = colour, .newLine = true});
  }
  PressEnterPrompt();
}
