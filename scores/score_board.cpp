/*
 * Keeps a list of the ten best scores on disk and renders it as a plain and a coloured bulletin.
 * RecordScore wraps EnterScore, which takes the lock, loads the table from the score file, places
 * the caller's entry and rewrites the three files before the lock goes. The table is loaded anew
 * for each entry because another node may have changed the file since the last one. The text
 * builders get table, date and time as arguments, but the title comes from the global programName.
 */
#include "scores/score_board.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "scores/name_case.h"
#include "screen/text_output.h"
#include "serial/serial_port.h"

ScoreTable scoreTable;
std::string scoreFileName;
std::string bulletinName;

namespace {

ScoresWrittenHandler scoresWritten = nullptr;

constexpr char kEsc = 27;
constexpr const char* kCrLf = "\r\n";

// (80 - length) \ 2, never below 0.
int Indent(const std::string& text) {
  // The size becomes an int before the subtraction, so a text longer than 80 gives a negative
  // number that the next line catches, not a huge unsigned one. A title of 23 characters gives 57
  // / 2 = 28.
  int indent = (80 - static_cast<int>(text.size())) / 2;
  return indent < 0 ? 0 : indent;
}

std::string Title() {
  return programName + " Top Ten Scores";
}

std::string DateLine(const std::string& date, const std::string& time) {
  return "Last updated on " + date + " at " + time.substr(0, 5);
}

// Entry i as listed: " 1. John Smith".
std::string EntryText(size_t index, const ScoreEntry& entry) {
  return " " + std::to_string(index + 1) + ". " + BoundedScoreName(entry.name);
}

// The score in a field of ten, right-aligned; a number too wide gets "%" in front.
std::string ScoreField(int32_t score) {
  std::string digits = std::to_string(score);
  // Only scores of -1000000000 and below get here: with the sign they take eleven characters.
  if (digits.size() > 10) return "%" + digits;
  return std::string(10 - digits.size(), ' ') + digits;
}

// Entry 10 starts one column earlier so that the dots line up.
size_t EntryColumn(size_t index) {
  return index == 9 ? 10 : 11;
}

}  // namespace

std::string BoundedScoreName(const std::string& name) {
  return name.size() <= kLongestScoreName ? name : name.substr(0, kLongestScoreName);
}

std::string MakeScoreFileName() {
  return TrimBlanks(shortName) + ".BUL";
}

std::string ColourBulletinName(const std::string& plainName) {
  size_t split = plainName.find_last_of("\\/");
  std::string directory = split == std::string::npos ? "" : plainName.substr(0, split + 1);
  std::string file = split == std::string::npos ? plainName : plainName.substr(split + 1);
  // The first dot of the file part counts, so A.B.C becomes AG.B.C; the directory was split off
  // before, so a dot in it plays no part.
  size_t dot = file.find('.');
  // A base name of exactly eight characters gives up its last one to the G and keeps its length.
  // Other names with a dot grow by one character.
  if (dot == 8) {
    file = file.substr(0, 7) + "G" + file.substr(dot);
  } else if (dot != std::string::npos) {
    file = file.substr(0, dot) + "G" + file.substr(dot);
  } else if (file.size() < 8) {
    file += "G";
  } else {
    file = file.substr(0, 7) + "G";
  }
  return directory + file;
}

// Copies what can belong to a number into a string that strtod reads, and stops at the first
// character that cannot.
int32_t ScoreValue(const std::string& text) {
  std::string number;
  bool digits = false, point = false, exponent = false;
  for (char c : text) {
    // Blanks are skipped between digits too, so "1 5 0 0" is 1500.
    if (c == ' ' || c == '\t' || c == '\n') continue;
    bool sign = c == '+' || c == '-';
    // A sign counts only at the very start or straight after the exponent letter.
    if (sign && (number.empty() || (exponent && (number.back() == 'E')))) {
      number += c;
    } else if (c >= '0' && c <= '9') {
      number += c;
      digits = true;
    } else if (c == '.' && !point && !exponent) {
      number += c;
      point = true;
    } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && digits && !exponent) {
      // D is accepted as an exponent letter as well, but strtod knows only E, so both are stored
      // as E.
      number += 'E';
      exponent = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  double value = std::nearbyint(std::strtod(number.c_str(), nullptr));
  if (!std::isfinite(value)) return 0;
  // Brings the value into 0..4294967295 first, because converting a double outside that range to
  // uint32_t is undefined. 4294967297 leaves 1; -3 becomes 4294967293, which the last cast turns
  // back into -3.
  double wrapped = std::fmod(value, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

std::string ScoreFileText(const std::string& bulletin, const ScoreTable& table) {
  std::string out = bulletin + kCrLf;
  for (const ScoreEntry& e : table)
    out += PrintedNumber(e.score) + "," + BoundedScoreName(e.name) + kCrLf;
  return out;
}

std::string PlainBulletinText(const ScoreTable& table, const std::string& date,
                              const std::string& time) {
  std::string title = Title(), dateLine = DateLine(date, time);
  std::string rule(79, '=');
  std::string out = std::string(Indent(title), ' ') + title + kCrLf;
  out += std::string(Indent(dateLine), ' ') + dateLine + kCrLf;
  out += rule + kCrLf;
  for (size_t i = 0; i < table.size(); ++i) {
    std::string line = std::string(EntryColumn(i) - 1, ' ') + EntryText(i, table[i]);
    // Column 57 already passed: the score goes on a line of its own.
    if (line.size() > 56) {
      out += line + kCrLf;
      line.clear();
    }
    // Filling up to 56 makes the score field start in column 57 whatever the name's length. Ten
    // blanks, " 2. " and a name of 42 letters give exactly 56 and still share the line with the
    // score.
    line.resize(56, ' ');
    out += line + ScoreField(table[i].score) + kCrLf;
  }
  out += rule + kCrLf;
  return out;
}

std::string ColourBulletinText(const ScoreTable& table, const std::string& date,
                               const std::string& time) {
  std::string title = Title(), dateLine = DateLine(date, time);
  std::string rule = std::string(1, kEsc) + "[1;33;40m" + std::string(79, '\xCD');
  std::string out;
  out += std::string(1, kEsc) + "[1;37;40m" + kEsc + "[" + std::to_string(Indent(title)) + "C" +
         title + kCrLf;
  out += std::string(1, kEsc) + "[1;32;40m" + kEsc + "[" + std::to_string(Indent(dateLine)) + "C" +
         dateLine + kCrLf;
  out += rule + kCrLf;
  for (size_t i = 0; i < table.size(); ++i) {
    std::string colour = std::string(1, kEsc) + (i == 0 ? "[1;31;40m" : "[1;36;40m");
    std::string entry = EntryText(i, table[i]);
    // The cursor moves right by this many columns to reach the score. It is signed because a long
    // name uses the space up: 42 letters after " 2. " leave 60 - (46 + 11) = 3, 45 letters leave
    // 0.
    long gap = 60 - static_cast<long>(entry.size() + EntryColumn(i));
    out += colour;
    out += kEsc;
    out += "[" + std::to_string(EntryColumn(i)) + "C";
    out += entry;
    out += colour;
    out += kEsc;
    out += "[" + std::to_string(gap) + "C";
    out += ScoreField(table[i].score);
    out += kCrLf;
  }
  out += rule + kCrLf;
  return out;
}

void LoadScores(std::string& scoreFile, std::string& bulletin, ScoreTable& table) {
  FileSystem& fs = Os().files();
  scoreFile = MakeScoreFileName();
  std::string bytes;
  bool there = ReadIfThere(scoreFile, bytes);
  if (there && bytes.size() < 10) {
    fs.Remove(scoreFile);
    there = false;
  }
  // The default text stays in `bytes` as well as going to disk, so a new file takes the same way
  // through the parsing below as an old one.
  if (!there) {
    std::vector<std::string> lines{shortName + ".BLT"};
    lines.resize(11, "0,NO NAME");
    bytes = JoinTextLines(lines);
    fs.Replace(scoreFile, bytes);
  }
  std::vector<std::string> lines = SplitTextLines(bytes).lines;
  if (lines.size() < 11) ThrowRuntimeError(62, scoreFile);
  bulletin = lines[0];
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string& line = lines[i + 1];
    // Only the first comma separates; later ones belong to the name, as in "1500,Ann, Arch".
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    table[i].score = ScoreValue(line.substr(0, comma));
    // A file from before names were cleaned and bounded.
    table[i].name = BoundedScoreName(line.substr(comma + 1));
    BlankControlCharacters(table[i].name);
  }
}

void WriteScoreFiles(const std::string& scoreFile, const std::string& bulletin,
                     const ScoreTable& table) {
  // The clock is read once, so both bulletins carry the same moment.
  std::string date = DateText(), time = TimeText();
  FileSystem& fs = Os().files();
  fs.Replace(bulletin, PlainBulletinText(table, date, time));
  fs.Replace(scoreFile, ScoreFileText(bulletin, table));
  fs.Replace(ColourBulletinName(bulletin), ColourBulletinText(table, date, time));
}

// The lock needs a file of its own, since the score files are replaced by renaming and a lock on a
// replaced file would not hold back a node that opens the new one.
std::unique_ptr<FileLock> LockScoreBoard() {
  // A caller who hangs up (or a signal) while another node holds the lock ends
  // the wait; the door then takes the carrier event at its next step.
  // Between tries the wait watches the line, so a line closed is seen at once.
  return Os().files().LockExclusive(
      TrimBlanks(shortName) + ".LCK",
      {.modeOf = MakeScoreFileName(),
       .stop = [] { return CarrierEventRaised() || CarrierLost() != 0; },
       .pause = [](int64_t milliseconds) { WatchForHangUp(milliseconds); }});
}

int EnterScore(int32_t score) {
  std::unique_ptr<FileLock> lock = LockScoreBoard();
  if (!lock) return -1;  // the wait was ended: the score files stay as they are
  // Cleared first because LoadScores leaves an entry alone when its line has no comma, and an
  // earlier call's entry would then live on.
  scoreTable = ScoreTable{};
  LoadScores(scoreFileName, bulletinName, scoreTable);

  // `last` is the slot that is given up: entry 10, or the caller's own old entry when the new
  // score beats it.
  size_t last = scoreTable.size() - 1;
  bool enter = true;
  const std::string entered = BoundedScoreName(caller.userName);
  // Stored names are in their written case and cut to the limit, so the caller's name is bounded
  // and compared in capitals to find his entry again.
  std::string userUpper = UpperCase(entered);
  for (size_t i = 0; i < scoreTable.size(); ++i) {
    if (UpperCase(scoreTable[i].name) != userUpper) continue;
    if (scoreTable[i].score >= score)
      enter = false;
    else
      last = i;
    break;
  }
  int place = 0;
  for (size_t i = 0; enter && i < scoreTable.size(); ++i) {
    // A tie is passed over, which puts the new entry after the one it equals.
    if (scoreTable[i].score >= score) continue;
    // Moves entries down over the slot given up. With i = 1 and last = 3, entries at 1 and 2 go to
    // 2 and 3, the caller's old entry at 3 is gone, and those below stay put.
    for (size_t j = last; j > i; --j) scoreTable[j] = scoreTable[j - 1];
    scoreTable[i].score = score;
    scoreTable[i].name = entered;
    ProperCaseName(scoreTable[i].name);
    place = static_cast<int>(i) + 1;
    break;
  }

  WriteScoreFiles(scoreFileName, bulletinName, scoreTable);
  if (scoresWritten != nullptr) scoresWritten(scoreTable);
  return place;
}

void SetScoresWrittenHandler(ScoresWrittenHandler handler) {
  scoresWritten = handler;
}

int RecordScore(int32_t score) {
  try {
    return EnterScore(score);
  } catch (const RuntimeError& e) {
    // This path gives no return value, so it relies on ReportRuntimeError not coming back.
    ReportRuntimeError(e);
  }
}

void ResetScoreBoard() {
  scoresWritten = nullptr;
  scoreTable = ScoreTable{};
  scoreFileName.clear();
  bulletinName.clear();
}
