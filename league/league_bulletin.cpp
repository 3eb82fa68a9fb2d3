/*
 * Lays out the league table once as text lines and turns those lines into a plain and a colour
 * bulletin. WriteLeagueBulletins finds the directory through the board's own bulletin name, builds
 * one dated list of lines and replaces both files from it. The colouring goes by a line's position
 * in that list, so the order of lines made by LeagueTopTenLines and the choices in
 * ColourLeagueBulletin have to change together.
 */
#include "league/league_bulletin.h"

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/door_state.h"
#include "scores/score_board.h"

namespace {

constexpr char kEsc = 27;
constexpr size_t kNameWidth = 28;
constexpr size_t kBoardWidth = 22;

// Half of what 80 columns leave goes in front: 34 characters get 23 blanks. Text longer than 80
// gets none and is not cut here.
std::string Centred(const std::string& text) {
  int indent = (80 - static_cast<int>(text.size())) / 2;
  return std::string(indent < 0 ? 0 : indent, ' ') + text;
}

std::string Column(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string ScoreColumn(int32_t score) {
  std::string digits = std::to_string(score);
  return digits.size() >= 10 ? digits : std::string(10 - digits.size(), ' ') + digits;
}

}  // namespace

// The separator stays with the directory part; a bare name gives LEAGUE.BLT alone.
std::string LeagueBulletinName(const std::string& boardBulletin) {
  size_t split = boardBulletin.find_last_of("\\/");
  return (split == std::string::npos ? "" : boardBulletin.substr(0, split + 1)) + "LEAGUE.BLT";
}

std::vector<std::string> LeagueTopTenLines(const std::string& league,
                                           const std::vector<LeagueRow>& rows,
                                           const std::string& date, const std::string& time) {
  std::vector<std::string> lines;
  lines.push_back(Centred((programName + " League Top Ten: " + league).substr(0, 79)));
  lines.push_back(Centred("Last updated on " + date + " at " + time.substr(0, 5)));
  lines.push_back(std::string(79, '='));
  // An entry takes 14 columns up to the name, 28 and a blank for the name, 22 for the board and 10
  // for the score, 75 in all.
  for (size_t i = 0; i < rows.size() && i < 10; ++i) {
    // Entry 10 starts one column earlier so that the dots line up, as on the board's own.
    std::string line = std::string(i == 9 ? 9 : 10, ' ') + " " + std::to_string(i + 1) + ". ";
    std::string name = rows[i].name, board = rows[i].board;
    line += Column(name, kNameWidth) + " " + Column(board, kBoardWidth) + ScoreColumn(rows[i].score);
    lines.push_back(line);
  }
  if (rows.empty()) lines.push_back(Centred("No league scores have arrived yet."));
  lines.push_back(std::string(79, '='));
  for (std::string& line : lines) BlankControlCharacters(line);
  return lines;
}

std::string PlainLeagueBulletin(const std::vector<std::string>& lines) {
  return JoinTextLines(lines);
}

std::string ColourLeagueBulletin(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Index 2 and the last line are the rules; both are redrawn with the double line of code page
    // 437, which the plain bulletin does without.
    const bool rule = i == 2 || i + 1 == lines.size();
    std::string line = lines[i];
    if (rule) line = std::string(79, '\xCD');
    const char* colour = i == 0 ? "[1;37;40m"
                         : i == 1 ? "[1;32;40m"
                         : rule   ? "[1;33;40m"
                         : i == 3 ? "[1;31;40m"
                                  : "[1;36;40m";
    out += std::string(1, kEsc) + colour + line + "\r\n";
  }
  return out;
}

std::string BoardBulletinName() {
  const std::string scoreFile = MakeScoreFileName();
  FileSystem& fs = Os().files();
  if (fs.Exists(scoreFile)) {
    std::vector<std::string> lines = ReadTextFile(scoreFile).lines;
    if (!lines.empty()) return lines[0];
  }
  return TrimBlanks(shortName) + ".BLT";
}

void WriteLeagueBulletins(const std::string& league, const std::vector<LeagueRow>& rows) {
  std::vector<std::string> lines = LeagueTopTenLines(league, rows, DateText(), TimeText());
  const std::string plain = LeagueBulletinName(BoardBulletinName());
  FileSystem& fs = Os().files();
  fs.Replace(plain, PlainLeagueBulletin(lines));
  fs.Replace(ColourBulletinName(plain), ColourLeagueBulletin(lines));
}
