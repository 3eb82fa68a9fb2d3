/*
 * Reports on the league to the sysop in two ways: what has been heard from the boards, and whether
 * the configuration can work. RunLeagueStatus loads the league file and then the kept file of each
 * board in the roster on a hub, or the hub's kept table on a member, and gathers lines in an
 * ImportReport. CheckLeague judges the settings and binkd's directories and returns its lines as a
 * list. Both give up after listing the problems when the league file does not load. Silent()
 * decides for the report and for the sysop's log alike, so the two agree.
 */
#include "league/league.h"
#include "league/league_file.h"
#include "league/league_state.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// Pads but never cuts: "2:250/1" gets seven spaces to reach 14, while a longer text is kept whole
// and pushes the rest of its line to the right.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

void Line(ImportReport& r, const std::string& text) {
  r.text += text + "\n";
}

// A board with no kept file is silent too, and so is one heard from exactly kSilentSeconds ago.
// The age is taken from the time of receipt, not from the time written in the file, which comes
// from the sender's clock.
bool Silent(const std::optional<KeptFile>& kept, int64_t now) {
  return !kept || now - kept->received >= kSilentSeconds;
}

// One board's line of the status; silent boards are also told to the sysop's log.
void BoardLine(ImportReport& r, const FtnAddress& address, const std::string& board,
               const std::optional<KeptFile>& kept, int64_t now) {
  std::string line = "  " + Padded(FormatFtnAddress(address), 14) + " " + Padded(board, 24) + " ";
  // Must come before the other branch, which reads through `kept`; Silent() is also true for an
  // empty one and could not stand in for this test.
  if (!kept) {
    line += "never heard from: silent";
  } else {
    line += "sequence " + std::to_string(kept->text.sequence) + ", received " +
            UtcText(kept->received) + " (its clock: " + UtcText(kept->text.time) + ")";
    // The "7 days" here, in TellSilent and in the heading of the refusals is plain text; a change
    // of kSilentSeconds has to be carried into all three.
    if (Silent(kept, now)) line += ": silent for 7 days or more";
  }
  Line(r, line);
}

void TellSilent(const FtnAddress& address, const std::string& board) {
  TellLeagueSysop("league: " + FormatFtnAddress(address) + " (" + board +
                  ") not heard from in 7 days");
}

}  // namespace

// A member listens only for its hub, a hub for every board of its roster. Nothing here remembers
// an earlier notice, so each call tells the sysop again of every board that is still silent.
void TellSilentBoards(const LeagueConfig& c, int64_t now) {
  if (c.role == LeagueRole::Member) {
    if (Silent(ReadKept(KeptTablePath()), now)) TellSilent(c.hub, "the hub");
    return;
  }
  for (const RosterBoard& b : c.roster)
    if (Silent(ReadKept(KeptBoardPath(b.address)), now)) TellSilent(b.address, b.board);
}

ImportReport RunLeagueStatus(int64_t now) {
  ImportReport r;
  LoadedLeague league = LoadLeague();
  // Without a valid configuration neither role nor addresses can be relied on, so the report holds
  // only the problems and the exit code becomes 2.
  if (!league.ok()) {
    for (const std::string& p : league.problems) Line(r, p);
    Line(r, "Correct the league file; dvquest --check says what it would do.");
    r.exitCode = 2;
    return r;
  }
  const LeagueConfig& c = league.config;
  if (c.role == LeagueRole::Hub) {
    Line(r, "League \"" + c.league + "\": this board, " + FormatFtnAddress(c.address) + " (" +
                c.board + "), is the hub of " + std::to_string(c.roster.size()) + " member(s).");
    Line(r, "Boards heard from:");
    for (const RosterBoard& b : c.roster)
      BoardLine(r, b.address, b.board, ReadKept(KeptBoardPath(b.address)), now);
  } else {
    Line(r, "League \"" + c.league + "\": this board, " + FormatFtnAddress(c.address) + " (" +
                c.board + "), is a member; its hub is " + FormatFtnAddress(c.hub) + ".");
    Line(r, "Heard from the hub:");
    BoardLine(r, c.hub, "the hub", ReadKept(KeptTablePath()), now);
  }
  Line(r, "Refusals in the last 7 days:");
  std::vector<Refusal> refusals = RefusalsSince(now - kSilentSeconds);
  if (refusals.empty()) Line(r, "  none");
  for (const Refusal& f : refusals) Line(r, "  " + UtcText(f.time) + "  " + f.file + ": " + f.why);
  // Reads the kept files a second time, with the same `now` as the lines above, so that log and
  // report judge silence by the same moment.
  TellSilentBoards(c, now);
  size_t waiting = 0;
  // A wait directory that cannot be listed counts as empty: the line about waiting files is left
  // out and the rest of the report still comes.
  try {
    waiting = ListDirectory(kLeagueWaitDir).size();
  } catch (const RuntimeError&) {
  }
  if (waiting > 0)
    Line(r, std::to_string(waiting) + " file(s) wait for a busy flow file; the next import "
                                      "queues them.");
  return r;
}

// Every warning is followed by its own "  Fix:" line. The list is empty when there is no league
// and no file with the league file's name in another case.
std::vector<std::string> CheckLeague() {
  std::vector<std::string> out;
  if (!LeagueConfigured()) {
    // The door reads the league file by its exact name: one named in another
    // case is read by nobody, and the sysop would never know why.
    const std::string other = ResolveDosPath(kLeagueFileName);
    if (other != kLeagueFileName && EntryExists(other)) {
      out.push_back("WARNING: League: " + other + " is not read: the league file's name is " +
                    kLeagueFileName + ", in lower case.");
      out.push_back("  Fix: Rename " + other + " to " + kLeagueFileName + ".");
    }
    return out;
  }
  const std::string fix = "  Fix: Correct " + std::string(kLeagueFileName) +
                          " (the commented example is in /usr/share/doc/dvquest/examples).";
  LoadedLeague league = LoadLeague();
  // Runs before the ok() test below, so that the reasons are in the list even when the check ends
  // there.
  for (const std::string& p : league.problems) {
    out.push_back("WARNING: League: " + p + ".");
    out.push_back(fix);
  }
  if (!league.ok()) return out;
  const LeagueConfig& c = league.config;
  if (c.role == LeagueRole::Member) {
    out.push_back("League: \"" + c.league + "\", this board " + FormatFtnAddress(c.address) +
                  " (" + c.board + ") is a member: after every score its top ten goes to the hub " +
                  FormatFtnAddress(c.hub) + ", and the league top ten it sends back is shown "
                  "after the board's own.");
  } else {
    out.push_back("League: \"" + c.league + "\", this board " + FormatFtnAddress(c.address) +
                  " (" + c.board + ") is the hub of " + std::to_string(c.roster.size()) +
                  " member(s) from " + c.rosterFile + ": it keeps their snapshots, builds the "
                  "league top ten and sends it to each; scores above " +
                  std::to_string(c.ceiling) + " are refused.");
  }
  // An empty absolute path means that the directory does not exist. This is tested first, so that
  // a missing directory is not reported as a matter of permissions.
  auto directory = [&](const std::string& what, const std::string& path) {
    if (AbsolutePath(path).empty()) {
      out.push_back("WARNING: League: " + what + " " + path + " is not there.");
      out.push_back("  Fix: Give binkd's directory in " + std::string(kLeagueFileName) + ".");
    } else if (!DirectoryWritable(path)) {
      out.push_back("WARNING: League: " + what + " " + path + " is not writable.");
      out.push_back("  Fix: Let the user the BBS and binkd run the door as write there.");
    } else {
      out.push_back("League: " + what + " " + path + " is there and writable.");
    }
  };
  directory("binkd's outbound", c.outbound);
  directory("binkd's secure inbound", c.inbound);
  // The cd is part of the line because the import works in the current directory, which must be
  // the door's. The options have to stay in step with those RunLeagueCommand in main.cpp reads.
  out.push_back("League: binkd's exec line for it: exec \"cd " + AbsolutePath(".") +
                " && /usr/bin/dvquest --league-import --from *A0 --secure *P *F\" *.dql *.dql.*");
  return out;
}
