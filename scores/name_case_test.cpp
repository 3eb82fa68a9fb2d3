/*
 * Runs one table of names through both case rules and compares the results with the forms written
 * out beside them.
 */
#include "scores/name_case.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string in, proper, capitalised;
};

// The two result columns differ just where a suffix is restored. In "2ND" the digit ends any word,
// so the N starts a new one and the result is 2Nd.
const Case kCases[] = {
    {"JOHN SMITH", "John Smith", "John Smith"},
    {"MARY-ANN O'NEIL", "Mary-Ann O'Neil", "Mary-Ann O'Neil"},
    {"JOHN SMITH III", "John Smith III", "John Smith Iii"},
    {"JOHN Q. PUBLIC IV", "John Q. Public IV", "John Q. Public Iv"},
    {"john smith ii", "John Smith II", "John Smith Ii"},
    {"SMITH II", "Smith Ii", "Smith Ii"},     // one blank only
    {"SMITH  II", "Smith  II", "Smith  Ii"},  // two blanks in a row count
    {"JOHN SMITH VI", "John Smith Vi", "John Smith Vi"},
    {"JOHN SMITH IIV", "John Smith Iiv", "John Smith Iiv"},
    {"JOHN SMITHII", "John Smithii", "John Smithii"},
    {"MCDONALD", "Mcdonald", "Mcdonald"},
    {"2ND", "2Nd", "2Nd"},
    {"", "", ""},
    {" II", " Ii", " Ii"},
    {"J\x82RG\x8EN", "J\x82Rg\x8EN", "J\x82Rg\x8EN"},  // 128..255 are not letters
    {"a1b2 c_d", "A1B2 C_D", "A1B2 C_D"},
};

TEST(NameCase, Table) {
  for (const Case& c : kCases) {
    // Each rule gets its own copy, because both change the string they are given.
    std::string proper = c.in;
    ProperCaseName(proper);
    EXPECT_EQ(proper, c.proper) << c.in;
    std::string words = c.in;
    CapitaliseWords(words);
    EXPECT_EQ(words, c.capitalised) << c.in;
  }
}

}  // namespace
