// One game: a new puzzle, the board, and the questions with which the caller
// assigns digits to letters, until the puzzle is solved, the answer is shown or
// the caller quits.
//
// Rows: the main prompt 20, the follow-up questions 21, messages 22 (they go
// away by themselves after about three seconds); the win message stands on row
// 20 of the finished board.
#pragma once

#include <cstdint>
#include <string>

// Set (-1) by the game's configuration line "YES": the answer key is written on
// the sysop's screen, row 1, at every main prompt; the caller never sees it.
extern int16_t showSolutionLocally;

// One game. Returns only after "=" (the answer shown); a solved puzzle followed
// by anything but "N" starts the next game here; the confirmed quit and "N"
// after a win end the program through DoorExit.
void PlayGame();

// The dialogue for a digit command (0..9): a letter for it, "." to leave it
// unassigned. A "*" digit is refused with a message.
void ChangeNumber(int16_t digit);

// The dialogue for a letter command ("A".."Z"): a digit for it, "." to leave it
// unassigned. A letter not in the puzzle is refused with a message; an assigned
// letter is taken back and the board redrawn before the question.
void ChangeLetter(const std::string& letter);

// Back to the start value (tests).
void ResetDialogue();
