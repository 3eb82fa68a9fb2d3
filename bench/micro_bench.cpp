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

}  // namespace

BENCHMARK_MAIN();
