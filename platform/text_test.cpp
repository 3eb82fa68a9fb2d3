/*
 * Runs SplitDropFileOption over a table of command lines and checks all three result fields,
 * naming the command line on failure.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineWords, DropFileOptionIsTakenOut) {
  // Covers both spellings, an option with no path after it, and --dropfiles=x, which must stay an
  // ordinary word.
  struct {
    const char* commandLine;
    bool given;
    const char* path;
    const char* rest;
  } cases[] = {
      {"dvquest.cfg --dropfile=/bbs/node1/door32.sys fd", true, "/bbs/node1/door32.sys",
       "dvquest.cfg fd"},
      {"--DROPFILE /srv/local/fd/DOOR.SYS dvquest.cfg", true, "/srv/local/fd/DOOR.SYS",
       "dvquest.cfg"},
      {"dvquest.cfg --dropfile", true, "", "dvquest.cfg"},
      {"dvquest.cfg --dropfiles=x /2", false, "", "dvquest.cfg --dropfiles=x /2"},
  };
  for (const auto& c : cases) {
    DropFileOption option = SplitDropFileOption(c.commandLine);
    EXPECT_EQ(option.given, c.given) << c.commandLine;
    EXPECT_EQ(option.path, c.path) << c.commandLine;
    EXPECT_EQ(option.rest, c.rest) << c.commandLine;
  }
}

}  // namespace
