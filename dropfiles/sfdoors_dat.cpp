/*
 * Turns the lines of an SFDOORS.DAT into the shared caller and door records, and those records
 * back into lines. ReadSfdoorsDat sets defaults first and then lets StoreSfdoorsDat overwrite what
 * the file does say. The store also keeps the raw lines, so that SfdoorsDatLines can give back
 * values the records don't hold. Writing therefore relies on an earlier read.
 */
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "platform/clock.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kSfdoorsLines = 33;

}  // namespace

void StoreSfdoorsDat(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.keptLines = lines;

  c.userRecordNumber = Number32(line(1));
  c.userName = line(2);
  c.password = line(3);
  c.firstName = line(4);
  // Text that reads as zero counts as local too: an empty line or "KB" becomes LOCAL and goes back
  // as "0".
  door.connectSpeed = Number32(line(5)) == 0 ? "LOCAL" : line(5);
  door.commPort = Number16(line(6));
  c.minutesLeftAtEntry = Number16(line(7));
  // Other text leaves both flags as they were, so they must be reset before a second read. The
  // line itself goes back from the kept lines, not from these flags.
  if (UpperCase(line(10)) == "TRUE") {
    door.ansiOn = -1;
    door.colourOn = -1;
  }
  c.securityLevel = Number32(line(11));
  c.totalUploads = Number32(line(12));
  c.totalDownloads = Number32(line(13));
  c.timeAllowed = Number32(line(14));
  c.logonSeconds = Number32(line(15));
  // Yes is 1 here, not the -1 of ansiOn, and the writer tests for exactly 1. "YES" counts as no
  // and goes back as "FALSE".
  c.errorCorrecting = UpperCase(line(21)) == "TRUE" ? 1 : 0;
  c.nodeNumber = Number32(line(24));
  c.filesDownloadedToday = Number32(line(26));
  c.maxDailyDownloadK = Number32(line(27));
  c.dailyDownloadK = Number32(line(28));
  c.totalKUploaded = Number32(line(29));
  c.totalKDownloaded = Number32(line(30));
  c.homePhone = line(31);
  c.city = line(32);

  // The logon time shown is H:M of the seconds; the minutes used still count
  // from the door's own start (logonMinute stays as the clock gave it).
  c.logonTime = NumberText(c.logonSeconds / 3600) + ":" + NumberText(c.logonSeconds % 3600 / 60);
}

std::vector<std::string> SfdoorsDatLines() {
  const CallerRecord& c = caller;
  auto kept = [&](size_t n) -> const std::string& { return LineOf(c.keptLines, n); };
  std::vector<std::string> out = {
      NumberText(c.userRecordNumber),
      c.userName,
      c.password,
      c.firstName,
      door.connectSpeed == "LOCAL" ? "0" : door.connectSpeed,
      NumberText(Number32(kept(6))),  // the port as given, wider than the door's
      NumberText(door.minutesLeft),
      NumberText(Number32(kept(8))),
      kept(9),
      kept(10),
      NumberText(c.securityLevel),
      NumberText(c.totalUploads),
      NumberText(c.totalDownloads),
      NumberText(c.timeAllowed),
      NumberText(c.logonSeconds),
      NumberText(Number32(kept(16))),
      kept(17),
      kept(18),
      kept(19),
      kept(20),
      c.errorCorrecting == 1 ? "TRUE" : "FALSE",
      kept(22),
      kept(23),
      NumberText(c.nodeNumber),
      NumberText(Number32(kept(25))),
      NumberText(c.filesDownloadedToday),
      NumberText(c.maxDailyDownloadK),
      NumberText(c.dailyDownloadK),
      NumberText(c.totalKUploaded),
      NumberText(c.totalKDownloaded),
      c.homePhone,
      c.city,
  };
  if (!kept(33).empty()) out.push_back(kept(33));
  return out;
}

void ReadSfdoorsDat() {
  door.localDisplay = -1;
  // Defaults for what the file may not say: today's date as MM-DD-YY, the
  // clock's time as the logon, one call.
  std::string today = DateText();
  caller.lastCallDate = Left(today, 6) + Right(today, 2);
  // Must come before the store, which replaces the logon seconds and time with the file's but
  // leaves logonMinute alone.
  SetLogonFromClock();
  caller.timesOn = 1;
  StoreSfdoorsDat(ReadFormatLines(SfdoorsDat, 120, kSfdoorsLines));
}

void WriteSfdoorsDat() {
  WriteDropLines(door.dropFilePath, SfdoorsDatLines());
}
