// The door's hot procedures on the fake platform: printing, the board, a new
// puzzle, the drop file and the score board. Files go to a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "dropfiles/drop_file.h"
#include "game/board.h"
#include "game/puzzle.h"
#include "league/league.h"
#include "league/league_file.h"
#include "league/league_text.h"
#include "platform/clock.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "screen/text_output.h"
#include "tests/fake_platform.h"
#include "tests/test_support.h"

namespace {

// A remote ANSI caller on the fake line, the sysop's screen on, in a fresh
// temporary directory.
struct Door {
  Door() {
    ResetAllRecords();
    programName = "Divquest";
    programVersion = " Ver 1.9";
    shortName = "Dvquest";
    door.localMode = 0;
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    door.doorStartMinute = 12 * 60;
    caller.minutesLeftAtEntry = 60;
    door.minutesLeft = 60;
    caller.userName = "JOHN SMITH";
    fake.console_.SetWindow(1, 23);
    fake.ConnectLine();
  }
  ~Door() { ResetAllRecords(); }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // What was sent since the last call, and the line emptied.
  size_t TakeSent() {
    size_t n = fake.line->sent.size();
    fake.line->sent.clear();
    return n;
  }

  TempDir dir;
  FakePlatform fake;
};

std::string SampleDoorSys() {
  std::ifstream in(std::string(DVQUEST_SOURCE_DIR) + "/dropfiles/testdata/DOOR.SYS",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bytes sent to the caller per call, and as a rate.
void ReportBytesSent(benchmark::State& state, size_t bytes) {
  state.counters["bytes_sent"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_DoorPrintColouredLine(benchmark::State& state) {
  Door d;
  std::string line =
      "Welcome back, ~JOHN~! You have `45` minutes, @500@ points and {top ten} hopes";
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = line;
    DoorPrint(
        text,
        {.foreground = kYellow, .row = 12, .column = 1, .newLine = true, .colourCodes = true});
    bytes += d.TakeSent();
  }
  ReportBytesSent(state, bytes);
}
BENCHMARK(BM_DoorPrintColouredLine);

void BM_DrawBoard(benchmark::State& state) {
  Door d;
  GeneratePuzzle();
  d.TakeSent();
  size_t bytes = 0;
  for (auto _ : state) {
    DrawBoard();
    bytes += d.TakeSent();
  }
  ReportBytesSent(state, bytes);
}
BENCHMARK(BM_DrawBoard);

void BM_GeneratePuzzle(benchmark::State& state) {
  Door d;
  for (auto _ : state) {
    GeneratePuzzle();
    benchmark::DoNotOptimize(puzzle.quotient);
    d.fake.clock_.Advance(1000);  // the generator is seeded from the time of day
  }
}
BENCHMARK(BM_GeneratePuzzle);

void BM_DropFileRead(benchmark::State& state) {
  Door d;
  d.dir.Write("DOOR.SYS", SampleDoorSys());
  for (auto _ : state) {
    door.dropFilePath = "DOOR.SYS";
    ReadDropFile();
    benchmark::DoNotOptimize(caller.userName.data());
  }
}
BENCHMARK(BM_DropFileRead);

void BM_DropFileWriteBack(benchmark::State& state) {
  Door d;
  d.dir.Write("DOOR.SYS", SampleDoorSys());
  door.dropFilePath = "DOOR.SYS";
  ReadDropFile();
  for (auto _ : state) {
    if (!WriteDropFile()) state.SkipWithError("DOOR.SYS has no writer");
  }
}
BENCHMARK(BM_DropFileWriteBack);

// Every call rewrites the score file and both bulletins; a rising score is
// entered each time, as a caller who keeps winning would be.
void BM_RecordScore(benchmark::State& state) {
  Door d;
  int32_t score = 0;
  for (auto _ : state) {
    score += 500;
    RecordScore(score);
  }
  benchmark::DoNotOptimize(scoreTable[0].score);
}
BENCHMARK(BM_RecordScore);

// A league of 1,000 member boards (synthetic snapshots), in the hub's door directory.
constexpr int kLeagueBoards = 1000;

std::string LeagueFile(const char* role) {
  return std::string("league = Bench League\naddress = 2:250/0\nboard = Hub\noutbound = outbound\n"
                     "inbound = inbound\nrole = ") + role +
         (std::string(role) == "hub" ? "\nroster = roster.txt\n" : "\nhub = 2:250/1\n");
}

std::string SyntheticSnapshot(int board, uint64_t sequence) {
  LeagueText t;
  t.league = "Bench League";
  t.from = {2, 251 + board / 30000, 1 + board % 30000, 0};
  t.board = "Board " + std::to_string(board);
  t.sequence = sequence;
  t.time = 1800000000;
  for (int i = 0; i < 10; ++i)
    t.rows.push_back({500 * ((board * 7 + i * 13) % 40), "Caller " + std::to_string(i), t.from,
                      t.board});
  return FormatLeagueText(t);
}

// The hub: a snapshot from every board arrives in the inbound; one import
// (the timer's scan) checks and keeps all of them, rebuilds the league top ten
// and queues it to every member.
void BM_LeagueImport1000Boards(benchmark::State& state) {
  Door d;
  d.dir.Write(kLeagueFileName, LeagueFile("hub"));
  std::string roster;
  for (int b = 0; b < kLeagueBoards; ++b)
    roster += "2:" + std::to_string(251 + b / 30000) + "/" + std::to_string(1 + b % 30000) +
              " Board " + std::to_string(b) + "\n";
  d.dir.Write("roster.txt", roster);
  d.dir.Write("outbound/.keep", "");
  uint64_t sequence = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++sequence;
    for (int b = 0; b < kLeagueBoards; ++b)
      d.dir.Write("inbound/s" + std::to_string(b) + "-" + std::to_string(sequence) + ".dql",
                  SyntheticSnapshot(b, sequence));
    state.ResumeTiming();
    ImportReport r = RunLeagueImport({}, UnixSeconds());
    if (r.accepted != kLeagueBoards) state.SkipWithError(r.text.substr(0, 200).c_str());
  }
}
BENCHMARK(BM_LeagueImport1000Boards)->Unit(benchmark::kMillisecond);

// The hub's rebuild alone, as after a score of its own: 1,000 kept snapshots
// read, the top ten built, a table queued to every member.
void BM_LeagueRebuild1000Boards(benchmark::State& state) {
  Door d;
  d.dir.Write(kLeagueFileName, LeagueFile("hub"));
  std::string roster;
  for (int b = 0; b < kLeagueBoards; ++b) {
    roster += "2:" + std::to_string(251 + b / 30000) + "/" + std::to_string(1 + b % 30000) +
              " Board " + std::to_string(b) + "\n";
    d.dir.Write("inbound/s" + std::to_string(b) + ".dql", SyntheticSnapshot(b, 1));
  }
  d.dir.Write("roster.txt", roster);
  d.dir.Write("outbound/.keep", "");
  if (RunLeagueImport({}, UnixSeconds()).accepted != kLeagueBoards)
    state.SkipWithError("the snapshots were not taken");
  ScoreTable own;
  for (auto _ : state) LeagueAfterScores(own);
}
BENCHMARK(BM_LeagueRebuild1000Boards)->Unit(benchmark::kMillisecond);

// One local score entry on a league member: the score board rewritten and a
// snapshot queued to the hub (beside RecordScore without a league above).
void BM_RecordScoreOnAMember(benchmark::State& state) {
  Door d;
  d.dir.Write(kLeagueFileName, LeagueFile("member"));
  d.dir.Write("outbound/.keep", "");
  SetScoresWrittenHandler(LeagueAfterScores);
  int32_t score = 0;
  for (auto _ : state) {
    score += 500;
    RecordScore(score);
  }
}
BENCHMARK(BM_RecordScoreOnAMember);

}  // namespace

BENCHMARK_MAIN();
