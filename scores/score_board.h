// The top-ten score board: the score file and its two bulletins.
//
// Score file (scoreFileName, "Dvquest.BUL", in the door's directory): line 1
// the plain bulletin's name, then ten lines "score,name", entry 1 first. The
// plain bulletin (named by line 1, "Dvquest.BLT" for a new file) and the colour
// bulletin (the same name with "G" in it) hold the title, the date line, a rule,
// the ten entries and a rule, fourteen lines in all. Every file has CR LF line
// ends and is replaced whole (written beside, then renamed).
//
// Several nodes may run the door at once in one directory: RecordScore holds
// the score board's lock (a file that is never replaced) from the load to the
// last rewrite, so no entry is lost between two callers.
//
// Failures: LoadScores, WriteScoreFiles and EnterScore throw RuntimeError (62 a
// score file of fewer than eleven lines, 53/76/64/70/61 for files and paths).
// RecordScore is the game's entry: it runs EnterScore under the score board's
// error handler, which hands any RuntimeError to ErrorReport (the program ends).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

struct ScoreEntry {
  int32_t score = 0;
  std::string name;
};

// Entries 1..10 at indexes 0..9; entry 1 is the best.
using ScoreTable = std::array<ScoreEntry, 10>;

extern ScoreTable scoreTable;
// shortName without blanks around it + ".BUL"; set by LoadScores.
extern std::string scoreFileName;
// Line 1 of the score file: the plain bulletin's name (maybe with a drive and
// directory); set by LoadScores.
extern std::string bulletinName;

// The longest name an entry keeps: " 10. " and the name then fill the 80
// columns from column 10. Longer names are cut when read and when written, so
// neither the score file nor the bulletins grow with them.
inline constexpr size_t kLongestScoreName = 66;
std::string BoundedScoreName(const std::string& name);

// shortName without leading and trailing blanks, followed by ".BUL".
std::string MakeScoreFileName();

// The colour bulletin's name: "G" put into the file part of the plain name
// (TOPTEN.BLT -> TOPTENG.BLT, SCORESXX.BLT -> SCORESXG.BLT, SCORES -> SCORESG).
std::string ColourBulletinName(const std::string& plainName);

// LoadScores and WriteScoreFiles take no lock themselves: where another node
// may write, hold LockScoreBoard() around them as EnterScore does.

// Makes sure a usable score file exists (one under 10 bytes is deleted; a
// missing one is created with shortName + ".BLT" and ten "0,NO NAME" lines),
// then reads its name into `scoreFile`, line 1 into `bulletin` and the entries
// into `table`. An entry line without a comma leaves its entry as it was.
void LoadScores(std::string& scoreFile, std::string& bulletin, ScoreTable& table);

// Writes the plain bulletin, the score file and the colour bulletin from the
// table, in that order; the bulletins' date line is the clock's date and time.
void WriteScoreFiles(const std::string& scoreFile, const std::string& bulletin,
                     const ScoreTable& table);

// Enters caller.userName (bounded) with `score` under the score board's lock (nothing at
// all when the wait for it was ended by a hang-up): a caller
// keeps one entry that only ever improves, an equal score goes after the old
// one, a score that beats no entry is not entered. All three files are
// rewritten in every case. The place the score took (1..10), 0 when it was not
// entered, -1 when the wait for the lock was ended.
int EnterScore(int32_t score);

// Called by EnterScore after the three files are rewritten, still under the
// lock, with the new table (the league sends it on); none until one is set.
using ScoresWrittenHandler = void (*)(const ScoreTable& table);
void SetScoresWrittenHandler(ScoresWrittenHandler handler);

// EnterScore under the score board's error handler (the "-" command).
int RecordScore(int32_t score);

// The score board's lock, held until the object goes; waits for other nodes up
// to 10 seconds (then RuntimeError 70, its log note naming the lock), and gives
// nullptr when a hang-up or a signal ends the wait. The lock file may be opened
// only by those who may write the score file.
std::unique_ptr<FileLock> LockScoreBoard();

// Texts, pure: the files' bytes for a table, and one score as read from a line.
std::string ScoreFileText(const std::string& bulletin, const ScoreTable& table);
std::string PlainBulletinText(const ScoreTable& table, const std::string& date,
                              const std::string& time);
std::string ColourBulletinText(const ScoreTable& table, const std::string& date,
                               const std::string& time);
// The number at the start of `text`: blanks ignored, up to the first character
// that cannot belong to a number, rounded half to even; wrapped to 32 bits.
int32_t ScoreValue(const std::string& text);

// Back to the start values (tests).
void ResetScoreBoard();
