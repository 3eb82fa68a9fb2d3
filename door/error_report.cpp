/*
 * Ends a call that met a run-time error. The sysop's message and the call log come first, then the
 * local screen with a short wait, then the line in LINTEL.ERR, and last the port is closed.
 * Control leaves by throwing ProgramEnd, so neither overload returns to its caller.
 */
#include "door/error_report.h"

#include "door/call_log.h"
#include "door/startup.h"
#include "door/supervision.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/text_output.h"
#include "serial/pause.h"
#include "serial/serial_port.h"

namespace {

struct Message {
  int16_t number;
  const char* text;
};

// The numbers have gaps, and a number in a gap, such as 8, gets "Undefined error". The search is
// linear, so the order does not matter.
constexpr Message kMessages[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

}  // namespace

std::string ErrorMessage(int16_t errorNumber) {
  for (const Message& m : kMessages)
    if (m.number == errorNumber) return m.text;
  return "Undefined error";
}

std::string ErrorLogLine(int16_t errorNumber, int16_t location, const std::string& date,
                         const std::string& time) {
  // PrintedNumber brings its own blanks, " 53 " for 53, so "Line" has none after it and two stand
  // before "ON".
  return "Lintel: ERROR # " + PrintedNumber(errorNumber) + " in Line" + PrintedNumber(location) +
         " ON " + date + " AT " + time;
}

void ErrorReport(int16_t errorNumber, int16_t location) {
  ErrorReport(RuntimeError{.errorNumber = errorNumber, .location = location});
}

void ErrorReport(const RuntimeError& error) {
  const int16_t errorNumber = error.errorNumber, location = error.location;
  const std::string& detail = error.detail;
  Os().TellSysop("error " + std::to_string(errorNumber) + " (" + ErrorMessage(errorNumber) +
                 ") at location " + std::to_string(location) +
                 (detail.empty() ? "" : ": " + detail) +
                 (error.logNote.empty() ? "" : " (" + error.logNote + ")") +
                 "; the call ended without the drop file written back (the line is in "
                 "LINTEL.ERR)");
  LogCallEnd(error);
  EndSupervision();
  ErrorScreen();
  Console& console = Os().console();
  // 28 is 12, bright red, plus 16 for blinking.
  console.SetColour(28, 0);
  console.Print(ErrorMessage(errorNumber));
  console.SetColour(15, 0);
  console.Print("  Aborting.......");
  console.NewLine();
  PauseOrLocalKey(2);
  try {
    // The time is read after the pause, so it can be two seconds later than the failure.
    std::string line = ErrorLogLine(errorNumber, location, DateText(), TimeText());
    // The note goes in before the CR LF, which keeps one error to one line.
    if (!error.logNote.empty()) line += " " + error.logNote;
    Os().files().Append("LINTEL.ERR", line + "\r\n");
  } catch (const RuntimeError&) {
    // The log itself failed: the line is lost and the program ends at once.
  }
  // Outside the try block, so a remote caller's line is released even when the log could not be
  // written.
  if (door.localMode == 0) ClosePort();
  throw ProgramEnd{0};
}
