#include "door/supervision.h"

#include <sys/socket.h>

#include <csignal>

#include "door/input.h"
#include "door/startup.h"
#include "dropfiles/drop_file.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/carrier.h"
#include "serial/line_test_support.h"
#include "serial/stdio_line.h"
#include "tests/test_support.h"

namespace {

constexpr int32_t kNoon = 12 * 3600;

// A remote call in progress at 12:00:00: the line open on COM1 and watched, an
// hour left, a drop file format with nothing to write back.
class SupervisionTest : public DoorTest {
 protected:
  SupervisionTest() {
    programName = "Divquest";
    programVersion = " Ver 1.9";
    door.bbsSoftwareName = "Wildcat";
    door.connectSpeed = "2400";
    door.commPort = 1;
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    door.dropFormat = ChainTxt;
    door.doorStartMinute = 12 * 60;
    caller.minutesLeftAtEntry = 60;
    door.minutesLeft = 60;
    door.cursorRow = 5;
    door.cursorColumn = 1;
    fake.console_.SetWindow(1, 23);
    OpenCallerLine();
    ArmCarrierHandler(true);
  }
  // CheckTime with the keyboard idle for `idle` seconds.
  int CheckIdle(int32_t idle) {
    int32_t lastKey = SecondsOfDay() - idle;
    return ExitCodeOf([&] { CheckTime(lastKey); });
  }
  // The call log's last entry.
  std::string LastLogged() const { return fake.callLog.empty() ? "" : fake.callLog.back(); }
  bool ScreenHas(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(SupervisionTest, KeyboardTimeoutComesAfterMoreThan300Seconds) {
  EXPECT_EQ(CheckIdle(300), -1);
  EXPECT_EQ(TakeSent(), "");

  int64_t before = fake.clock_.NowMs();
  EXPECT_EQ(CheckIdle(301), 0);
  std::string sent = TakeSent();
  size_t notice = sent.find("Keyboard timeout after 5.0 minutes . . .");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(sent.find('\a', notice), std::string::npos);
  EXPECT_NE(sent.find("Thank you for using", notice), std::string::npos);  // DoorExit "Y"
  EXPECT_GE(fake.clock_.NowMs() - before, 2900);
  EXPECT_EQ(fake.line->closes, 1);
  EXPECT_EQ(fake.callLog,
            std::vector<std::string>{"node 0 call ended: keyboard time-out, 0 minutes used"});
}

TEST_F(SupervisionTest, TwoMinutesLeftGoOnAndOneEndsTheCall) {
  caller.minutesLeftAtEntry = 10;
  door.doorStartMinute = 12 * 60 - 8;
  UpdateStatusLine();
  ASSERT_EQ(door.minutesLeft, 2);
  EXPECT_EQ(CheckIdle(0), -1);

  // At the 30-second refresh of 12:01:00 the ninth minute is counted; the next
  // turn of the input, at once, lets the caller go.
  fake.clock_.SetTimeOfDay(12, 0, 50);
  EXPECT_EQ(
      ExitCodeOf([] {
        DoorInput(
            {.maxLength = 1, .echoForeground = kLightGreen, .returnAtMax = true, .echo = true});
      }),
      0);
  EXPECT_EQ(SecondsOfDay(), kNoon + 60);
  EXPECT_EQ(door.minutesLeft, 1);
  std::string sent = TakeSent();
  size_t notice = sent.find("Sorry, but your time has expired!");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(sent.find('\a', notice), std::string::npos);
  EXPECT_NE(sent.find("Thank you for using", notice), std::string::npos);
  EXPECT_EQ(LastLogged(), "node 0 call ended: time expired, 9 minutes used");
}

// Nobody types, from the prompt to the time-out at 301 s: the door sleeps from
// one of its own moments to the next. A window's resets follow one another
// without a wait between (each pauses 36 ticks, a little under 2 seconds, so a
// window holds four): one wake-up starts the window and one ends each pause.
// The time-out's pause ends the last sleep. A screen someone sees adds the
// status line's refreshes on the minute (the one half past it would draw the
// same); one nobody sees adds nothing.
TEST_F(SupervisionTest, IdleDoorWakesOnlyWhenACheckIsDue) {
  const struct {
    bool seen;
    std::vector<int32_t> wakes;  // seconds of idleness
  } cases[] = {
      {true, {50, 51, 53, 55, 57, 60, 110, 111, 113, 115, 117, 120, 180, 240, 300, 301, 303}},
      {false, {50, 51, 53, 55, 57, 110, 111, 113, 115, 117, 301, 303}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen ? "seen" : "nobody sees");
    fake.clock_.SetTimeOfDay(12, 0, 0);
    OpenCallerLine();
    ArmCarrierHandler(true);
    fake.console_.seen = c.seen;
    fake.sleptUntil.clear();
    int opens = fake.line->opens;
    EXPECT_EQ(
        ExitCodeOf([] {
          DoorInput(
              {.maxLength = 1, .echoForeground = kLightGreen, .returnAtMax = true, .echo = true});
        }),
        0);
    std::vector<int32_t> woke;
    for (int32_t second : fake.sleptUntil) woke.push_back(second - kNoon);
    EXPECT_EQ(woke, c.wakes);
    EXPECT_EQ(fake.line->opens - opens, 8);
    EXPECT_NE(TakeSent().find("Keyboard timeout after 5.0 minutes"), std::string::npos);
  }
}

TEST_F(SupervisionTest, PortIsResetInTheTwoIdleWindowsOnly) {
  struct {
    int32_t idle;
    bool reset;
  } cases[] = {{49, false},  {50, true},  {55, true},  {56, false},
               {109, false}, {110, true}, {115, true}, {116, false}};
  for (const auto& c : cases) {
    int opens = fake.line->opens, closes = fake.line->closes;
    EXPECT_EQ(CheckIdle(c.idle), -1) << c.idle;
    EXPECT_EQ(fake.line->opens - opens, c.reset ? 1 : 0) << c.idle;
    EXPECT_EQ(fake.line->closes - closes, c.reset ? 1 : 0) << c.idle;
    EXPECT_EQ(fake.line->lastPort, 1);
    EXPECT_TRUE(CarrierHandlerArmed()) << c.idle;
    EXPECT_EQ(door.localMode, 0);
  }
}

TEST_F(SupervisionTest, NoPortResetInLocalMode) {
  door.localMode = 1;
  door.connectSpeed = "LOCAL";
  fake.line->carrier = false;  // would end the call if the carrier were asked
  int opens = fake.line->opens;
  for (int32_t idle : {50, 110}) EXPECT_EQ(CheckIdle(idle), -1) << idle;
  EXPECT_EQ(fake.line->opens, opens);
}

TEST_F(SupervisionTest, ResetThatFindsNoCarrierEndsTheCall) {
  fake.line->carrier = false;
  EXPECT_EQ(CheckIdle(50), 0);
  EXPECT_EQ(ScreenRow(10).substr(19, 32), "Carrier lost ... Loading Wildcat");
  EXPECT_EQ(CurrentLine(), nullptr);
}

TEST_F(SupervisionTest, ResetWithoutFossilDriverShowsTheNoticeAndGoesOn) {
  door.useFossil = 1;
  fake.line->usable = false;
  int64_t before = fake.clock_.NowMs();
  EXPECT_EQ(CheckIdle(110), -1);
  EXPECT_NE(ScreenRow(10).find("Fossil driver not initialized!"), std::string::npos);
  EXPECT_GE(fake.clock_.NowMs() - before, 6800);  // 2 s closed, 5 s notice
  EXPECT_TRUE(fake.line->lastFossil);
  EXPECT_TRUE(CarrierHandlerArmed());
}

TEST_F(SupervisionTest, IdleAcrossMidnightTriggersNothing) {
  // Idle since 23:59:50, now 00:05:00: negative, so neither the time-out nor a reset.
  fake.clock_.SetTimeOfDay(0, 5, 0);
  int32_t lastKey = 23 * 3600 + 59 * 60 + 50;
  int opens = fake.line->opens;
  EXPECT_EQ(ExitCodeOf([&] { CheckTime(lastKey); }), -1);
  EXPECT_EQ(fake.line->opens, opens);

  // A caller who sits through midnight at a prompt: no reset at 50 s, no time-out
  // at 301 s, and the key at 400 s is still taken.
  fake.clock_.SetTimeOfDay(23, 59, 55);
  door.doorStartMinute = 23 * 60 + 59;
  fake.Type("k", 400000);
  EXPECT_EQ(
      ExitCodeOf([] {
        DoorInput(
            {.maxLength = 1, .echoForeground = kLightGreen, .returnAtMax = true, .echo = true});
      }),
      -1);
  EXPECT_EQ(door.lastAnswer, "k");
  EXPECT_EQ(fake.line->opens, opens);
  EXPECT_EQ(door.minutesInDoor, 7);  // 23:59 to 00:06, counted at the refresh of 00:06:30
}

TEST_F(SupervisionTest, CarrierLostWhileTheBoardIsDrawn) {
  // The board is gathered whole; sent when the door waits for the next key, it
  // finds the caller gone, and the call ends there without a goodbye.
  int printed = 0;
  int code = ExitCodeOf([&] {
    for (int line = 1; line <= 10; ++line) {
      if (line == 4) fake.line->carrier = false;
      DoorPrint("A B C D E F G",
                {.foreground = kYellow, .row = static_cast<int16_t>(line), .column = 30});
      ++printed;
    }
    DoorInput({.maxLength = 1, .returnAtMax = true, .echo = true});
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(printed, 10);
  EXPECT_EQ(fake.line->sent, "");  // the one send of the screen found no caller
  EXPECT_EQ(ScreenRow(10).substr(19, 32), "Carrier lost ... Loading Wildcat");
  EXPECT_EQ(fake.console_.screen().At(10, 20).attr, 0x0C);
  EXPECT_EQ(fake.console_.screen().At(10, 37).attr, 0x0B);
  EXPECT_FALSE(ScreenHas("Thank you"));  // DoorExit "N"
  EXPECT_EQ(CurrentLine(), nullptr);
  EXPECT_EQ(LastLogged(), "node 0 call ended: lost carrier, 0 minutes used");
}

TEST_F(SupervisionTest, CarrierLossWithTheLocalDisplayOffShowsNothing) {
  door.localDisplay = 0;
  fake.console_.Print("sysop's view");
  EXPECT_EQ(ExitCodeOf([] { HandleCarrierLoss(); }), 0);
  EXPECT_TRUE(ScreenHas("sysop's view"));
  EXPECT_FALSE(ScreenHas("Carrier lost"));
}

TEST_F(SupervisionTest, SignalWaitsWhileDisarmedThenEndsTheRemoteCall) {
  ArmCarrierHandler(false);  // as during a port reset
  RaiseCarrierEvent();
  EXPECT_EQ(ExitCodeOf([] { DoorPrint("one", {.foreground = kWhite}); }), -1);
  ArmCarrierHandler(true);
  EXPECT_EQ(ExitCodeOf([] { DoorPrint("two", {.foreground = kWhite}); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier lost ... Loading Wildcat"));
}

TEST_F(SupervisionTest, SignalEndsALocalDoor) {
  ClosePort();
  ArmCarrierHandler(false);
  fake.commandLine = "LOCAL";
  door.localMode = 1;
  door.connectSpeed = "LOCAL";
  EXPECT_EQ(ExitCodeOf([] { DoorPrint("board", {.foreground = kWhite}); }), -1);
  RaiseCarrierEvent(CarrierCause::Signal, SIGTERM);
  RaiseCarrierEvent();  // the first cause stands
  EXPECT_EQ(ExitCodeOf([] { DoorNewLines(1); }), 0);
  EXPECT_TRUE(ScreenHas("Returning you to DOS"));
  EXPECT_FALSE(ScreenHas("Carrier lost"));
  EXPECT_EQ(LastLogged(), "node 0 call ended: signal SIGTERM, 0 minutes used");
}

// A caller who stops reading: the door's sends find the line full. The call
// still ends, at the caller's last minute (then said only on the local screen)
// or when the line has taken nothing for the give-up time (then as a hang-up);
// either way nothing more is offered to the line.
TEST_F(SupervisionTest, ASendIntoAFullLineStillEnds) {
  struct {
    int16_t minutesLeftAtEntry;
    int64_t giveUpMs;
    const char* localNotice;
    const char* logged;
  } cases[] = {{60, 300, "Carrier lost ... Loading Wildcat",
                "node 0 call ended: line stalled, 9 minutes used"},
               {10, 60000, "Sorry, but your time has expired!",
                "node 0 call ended: time expired, 9 minutes used"}};
  for (const auto& c : cases) {
    FdPair pair = MakeSocketPair();
    int small = 4096;
    ::setsockopt(pair.a.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    InstallLine(MakeStdioLine(pair.a.get(), pair.a.get()));
    ArmCarrierHandler(true);
    ClearCarrierEvent();
    SetSendGiveUpMs(c.giveUpMs);
    // Nine minutes in: the status line last counted an hour, the clock says one left.
    caller.minutesLeftAtEntry = c.minutesLeftAtEntry;
    door.doorStartMinute = 12 * 60 - 9;
    door.minutesLeft = 60;
    auto started = std::chrono::steady_clock::now();
    int code = ExitCodeOf([] { DoorPrint(std::string(1 << 20, 'x'), {.foreground = kWhite}); });
    SetSendGiveUpMs(60000);
    EXPECT_EQ(code, 0) << c.localNotice;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(ScreenHas(c.localNotice)) << c.localNotice;
    std::string got = ReadUntilQuiet(pair.b.get());
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), size_t{1} << 20);
    EXPECT_EQ(got.back(), 'x') << "sent after the stall: " << got.substr(got.rfind('x'));
    EXPECT_EQ(LastLogged(), c.logged);
    fake.callLog.clear();
    ResetAllRecords();
    programName = "Divquest";
    door.bbsSoftwareName = "Wildcat";
    door.localDisplay = -1;
    door.dropFormat = ChainTxt;
  }
}

}  // namespace
