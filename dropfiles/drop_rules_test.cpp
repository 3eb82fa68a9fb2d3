/*
 * Checks the shared drop-file rules by feeding them literal text and comparing the result. The
 * tests of the pure functions need no setup, as those keep no state. SetLogonFromClock writes to
 * the global caller record, so its test runs on a fixture with a fake clock that is set first.
 */
#include "dropfiles/drop_rules.h"

#include <gtest/gtest.h>

#include "records/caller_record.h"
#include "tests/test_support.h"

namespace {

TEST(DropRules, NumbersAreReadFromTheStartRoundedHalfToEvenWrappedOrHeldAtTheEnds) {
  // value16 cannot be had by wrapping value32: "2147483648" gives INT32_MAX, whose low 16 bits are
  // -1, yet the 16-bit field must hold 32767. "40000" still fits 32 bits, so it wraps to 40000 -
  // 65536 = -25536.
  struct Case {
    const char* line;
    int32_t value32;
    int16_t value16;
  } cases[] = {
      {"0012", 12, 12},
      {"  7  ", 7, 7},
      {"12abc", 12, 12},
      {"1 2", 12, 12},
      {"abc", 0, 0},
      {"", 0, 0},
      {"+5", 5, 5},
      {"- 5", -5, -5},
      {"0.5", 0, 0},
      {"1.5", 2, 2},
      {"2.5", 2, 2},
      {"2.50001", 3, 3},
      {"2.49999", 2, 2},
      {"2.05", 2, 2},
      {"-2.5", -2, -2},
      {"-3.5", -4, -4},
      {".7", 1, 1},
      {"9.9.9", 10, 10},
      {"40000", 40000, -25536},
      {"65536", 65536, 0},
      {"2147483647", INT32_MAX, -1},
      {"-2147483648", INT32_MIN, 0},
      // Beyond 32 bits no field holds it: the largest or smallest value of each.
      {"2147483648", INT32_MAX, INT16_MAX},
      {"2147483647.5", INT32_MAX, INT16_MAX},
      {"-2147483649", INT32_MIN, INT16_MIN},
      {"9999999999999999999999999999999999999999", INT32_MAX, INT16_MAX},
      {"-1234567890123456789012345678901234567890.6", INT32_MIN, INT16_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Number32(c.line), c.value32) << c.line;
    EXPECT_EQ(Number16(c.line), c.value16) << c.line;
  }
}

TEST(DropRules, AMillionDigitsAreReadWithoutTrouble) {
  // 1 << 20 is 1,048,576 nines; the "x" below ends the number without spoiling it.
  std::string digits(1 << 20, '9');
  EXPECT_EQ(Number32(digits + "x"), INT32_MAX);
  EXPECT_EQ(Number16("-" + digits), INT16_MIN);
}

TEST(DropRules, YesIsExactlyCapitalY) {
  EXPECT_EQ(YesNo("Y"), -1);
  EXPECT_EQ(YesNo("y"), 0);
  EXPECT_EQ(YesNo("YES"), 0);
  EXPECT_EQ(YesNo(""), 0);
}

TEST(DropRules, ClockTimesBecomeMinutesAfterMidnight) {
  EXPECT_EQ(MinutesOfTime("14:05"), 845);
  EXPECT_EQ(MinutesOfTime("00:00"), 0);
  EXPECT_EQ(MinutesOfTime("9:05"), 545);    // "9:" is 9
  EXPECT_EQ(MinutesOfTime("99:99"), 6039);  // no range check
  EXPECT_EQ(MinutesOfTime(""), 0);
}

TEST(DropRules, TextHelpersStayInsideTheText) {
  EXPECT_EQ(Left("AB", 5), "AB");
  EXPECT_EQ(Right("AB", 5), "AB");
  EXPECT_EQ(Right("ABCDE", 2), "DE");
  EXPECT_EQ(Mid("ABCDE", 4, 9), "DE");
  EXPECT_EQ(Mid("ABCDE", 6, 1), "");
  EXPECT_EQ(Mid("ABCDE", 0, 1), "");
  // Only blanks are stripped, so the tab stops the trimming and the blank before it stays.
  EXPECT_EQ(TrimBlanks("  A B \t "), "A B \t");
}

TEST(DropRules, LinesArePaddedCutAndTrimmedOnlyWhenAsked) {
  TextLines text = SplitTextLines(" A \r\nB\r\nC\r\n");
  EXPECT_EQ(DropLinesFrom(text, 2, true), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(DropLinesFrom(text, 4, false), (std::vector<std::string>{" A ", "B", "C", ""}));
  // The count is signed; a negative one must give no lines rather than turn into a huge size.
  EXPECT_TRUE(DropLinesFrom(text, -1, true).empty());
}

TEST(DropRules, WritersSpellNumbersAndFlagsPlainly) {
  EXPECT_EQ(NumberText(12), "12");
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(FlagText(-1), "Y");
  // Only -1 counts as yes, so 1 is written as "N".
  EXPECT_EQ(FlagText(1), "N");
  EXPECT_EQ(FlagText(0), "N");
}

class LogonFromClock : public DoorTest {};

TEST_F(LogonFromClock, TakesHoursAndMinutesOfTheClock) {
  fake.clock_.SetTimeOfDay(9, 7, 30);
  SetLogonFromClock();
  EXPECT_EQ(caller.logonTime, "09:07");
  // 9 * 60 + 7 = 547; the 30 seconds are dropped, not rounded.
  EXPECT_EQ(caller.logonMinute, 547);
}

}  // namespace
