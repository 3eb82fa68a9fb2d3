/*
 * Holds the rules by which text from a drop file becomes fields and goes back to text. The string
 * cutters accept counts past the end, NumberAtStart does the parsing for both number functions,
 * and Number32 and Number16 decide what a value out of range becomes. A line that is absent reads
 * as empty, which in turn reads as zero or "no". Only SetLogonFromClock touches the caller record.
 */
#include "dropfiles/drop_rules.h"

#include "platform/clock.h"
#include "records/caller_record.h"

std::string Left(std::string_view text, size_t count) {
  return std::string(text.substr(0, count));
}

std::string Right(std::string_view text, size_t count) {
  // Comparing first keeps the unsigned subtraction from wrapping when the text is shorter than
  // count.
  return std::string(count >= text.size() ? text : text.substr(text.size() - count));
}

std::string Mid(std::string_view text, size_t start, size_t count) {
  // start counts from 1, so Mid("ABCDE", 2, 3) gives "BCD". A start past the end is caught here
  // because substr would throw.
  if (start < 1 || start > text.size()) return {};
  return std::string(text.substr(start - 1, count));
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number as read, before it goes into a field: its value when it fits 32 bits,
// else which way it ran out of range.
struct ReadNumber {
  enum Range { Inside, Above, Below } range = Inside;
  // Stays 0 when the number is out of range; range has to be looked at first.
  int32_t value = 0;
};

// The whole part stops growing once it is far past any field (2^33), so no digit
// count can overflow; the fraction only decides below, at or above one half.
ReadNumber NumberAtStart(std::string_view text) {
  constexpr uint64_t kFarPastAnyField = uint64_t{1} << 33;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t whole = 0;
  for (; i < n; ++i) {
    // Blanks between digits are skipped, so "40 000" reads as 40000.
    if (IsBlank(text[i])) continue;
    if (!IsDigit(text[i])) break;
    // One last step from 2^33 stays below 2^37, well inside 64 bits; further digits are passed
    // over.
    if (whole <= kFarPastAnyField) whole = whole * 10u + static_cast<uint64_t>(text[i] - '0');
  }
  enum { Nothing, BelowHalf, Half, AboveHalf } fraction = Nothing;
  if (i < n && text[i] == '.') {
    bool first = true;
    for (++i; i < n; ++i) {
      if (IsBlank(text[i])) continue;
      if (!IsDigit(text[i])) break;
      int d = text[i] - '0';
      if (first) {
        fraction = d > 5 ? AboveHalf : d == 5 ? Half : d > 0 ? BelowHalf : Nothing;
        first = false;
      } else if (d != 0 && (fraction == Half || fraction == Nothing)) {
        // A later digit other than 0 tips the balance: 2.501 goes from Half to AboveHalf, while
        // 0.05 starts as Nothing and becomes BelowHalf.
        fraction = fraction == Half ? AboveHalf : BelowHalf;
      }
    }
  }
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 2.501 gives 3.
  if (fraction == AboveHalf || (fraction == Half && (whole & 1u) != 0)) ++whole;
  // The negative side reaches one further, to -2147483648.
  const uint64_t largest = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (whole > largest) return {negative ? ReadNumber::Below : ReadNumber::Above, 0};
  // Negated in 64 bits, because 2^31 itself does not fit int32_t.
  auto magnitude = static_cast<int64_t>(whole);
  return {ReadNumber::Inside, static_cast<int32_t>(negative ? -magnitude : magnitude)};
}

}  // namespace

const std::string& LineOf(const std::vector<std::string>& lines, size_t n) {
  // Static, so the returned reference stays valid for an absent line; any other reference lasts
  // only as long as the caller's vector.
  static const std::string kMissing;
  return n >= 1 && n <= lines.size() ? lines[n - 1] : kMissing;
}

int32_t Number32(std::string_view line) {
  ReadNumber n = NumberAtStart(line);
  if (n.range == ReadNumber::Above) return INT32_MAX;
  if (n.range == ReadNumber::Below) return INT32_MIN;
  return n.value;
}

// Past 32 bits the value stops at the end of the 16-bit range, but inside them it wraps:
// 3000000000 gives 32767, 40000 gives -25536.
int16_t Number16(std::string_view line) {
  ReadNumber n = NumberAtStart(line);
  if (n.range == ReadNumber::Above) return INT16_MAX;
  if (n.range == ReadNumber::Below) return INT16_MIN;
  return Wrap16(n.value);
}

int16_t Wrap16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

int16_t YesNo(std::string_view line) {
  // Only a lone capital Y counts; -1 is the true value that FlagText turns back into "Y".
  return line == "Y" ? -1 : 0;
}

int16_t MinutesOfTime(std::string_view time) {
  // Takes the first two and the last two characters: "14:35" gives 14 * 60 + 35 = 875.
  return Wrap16(Number16(Left(time, 2)) * 60 + Number16(Right(time, 2)));
}

void SetLogonFromClock() {
  // Cut to five characters because MinutesOfTime takes its minutes from the end of the text.
  caller.logonTime = Left(TimeText(), 5);
  caller.logonMinute = MinutesOfTime(caller.logonTime);
}

std::vector<std::string> DropLinesFrom(const TextLines& text, int16_t maxLines, bool trim) {
  // The result has exactly maxLines entries, or none when maxLines is zero or negative, so lines
  // the file lacks stay empty.
  std::vector<std::string> lines(maxLines > 0 ? static_cast<size_t>(maxLines) : 0);
  for (size_t i = 0; i < lines.size() && i < text.lines.size(); ++i)
    lines[i] = trim ? TrimBlanks(text.lines[i]) : text.lines[i];
  return lines;
}

std::string NumberText(int32_t value) {
  return std::to_string(value);
}

std::string FlagText(int16_t flag) {
  return flag == -1 ? "Y" : "N";
}
