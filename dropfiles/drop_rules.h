// The rules every text drop-file reader and writer shares, and the few text
// operations they are built from. All pure except SetLogonFromClock, which reads
// the clock.
//
// Numbers: the number at the start of a line, blanks ignored, an optional sign,
// digits and an optional fraction; the first other character ends it and a line
// without one gives 0. The value is rounded to the nearest whole number, a half
// to the even neighbour. A value that fits 32 bits is wrapped to the field's
// width (two's complement); one beyond 32 bits, too long for any field, becomes
// the largest (or smallest) value its field holds, so that a broken drop file
// gives a long call rather than none. A number of any length is read without
// overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

// Text in the BASIC manner: positions count from 1 and never run out of range
// (Left/Right of more than the text give the whole text, Mid past its end "").
std::string Left(std::string_view text, size_t count);
std::string Right(std::string_view text, size_t count);
std::string Mid(std::string_view text, size_t start, size_t count);
bool EndsWith(std::string_view text, std::string_view tail);
bool Contains(std::string_view text, std::string_view part);

// Reader rules.
// Line n (counted from 1) of what a reader read; "" past the end.
const std::string& LineOf(const std::vector<std::string>& lines, size_t n);
int32_t Number32(std::string_view line);
int16_t Number16(std::string_view line);
// A value into 16 bits the way a number too large for its field is stored.
int16_t Wrap16(int32_t value);
// -1 when the line is exactly "Y", else 0.
int16_t YesNo(std::string_view line);
// HH:MM as minutes after midnight: the number in the first two characters times
// 60 plus the number in the last two; no range check.
int16_t MinutesOfTime(std::string_view time);
// logonTime = HH:MM of the clock now, logonMinute from it (formats without a logon time).
void SetLogonFromClock();
// Lines 1..maxLines of split text, trimmed or as they stand; missing lines are "".
std::vector<std::string> DropLinesFrom(const TextLines& text, int16_t maxLines, bool trim);

// Writer rules.
// Decimal, no leading blank, "-" before a negative value.
std::string NumberText(int32_t value);
// "Y" for -1, "N" for anything else.
std::string FlagText(int16_t flag);
