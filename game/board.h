// The game screen for the current puzzle: banner, the long division in letters
// (digits where the player has assigned them), the command legend and the key
// area. Always repainted whole from a cleared screen; rows 20..22 stay free for
// the dialogue's prompts.
//
// Screen map: banner row 1 (centred); quotient row 4 ending in column 41 (a
// four-digit quotient starts in 38, a three-digit one in 39); bar row 5,
// columns 34..41; divisor 28..31, ")" 33 and dividend 35..41 on row 6; products,
// their underlines and remainders rows 7..18; legend from column 50 on rows 7, 9,
// 11, 13; digit row 9 and the player's key row 10 from column 13 (digit d in
// column 13 + d), the "*" note on row 12. The door's cursor ends at row 10,
// column 23.
#pragma once

#include <string>

void DrawBoard();

// The underline of a work line: as long as the line, blanks with a run of "-"
// right-aligned in it, as long as the line without its leading blanks.
std::string Underline(const std::string& line);
