#include "platform/linux_platform.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineWordTest, WholeWordsOnlyInAnyCase) {
  struct {
    const char* commandLine;
    bool found;
  } cases[] = {
      {"DVQUEST.CFG FD", true}, {"dvquest.cfg fd", true},  {"  FD  ", true},
      {"X\tFd", true},          {"FDX FD", true},          {"FDOORS/X.CFG", false},
      {"X FDX", false},         {"XFD", false},            {"F D", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandLineHasWord(c.commandLine, "FD"), c.found) << '"' << c.commandLine << '"';
}

}  // namespace
