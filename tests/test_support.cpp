/*
 * Resets the global records, gives a test its own current directory and collects what the caller
 * was sent; DoorTest's resets run in its constructor and destructor bodies, while its directory
 * and fake platform exist.
 */
#include "tests/test_support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "door/call_log.h"
#include "door/startup.h"
#include "door/supervision.h"
#include "game/dialogue.h"
#include "game/game_state.h"
#include "game/puzzle.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "screen/caller_screen.h"
#include "screen/status_line.h"
#include "serial/serial_port.h"
#include "serial/stdio_line.h"

void ResetAllRecords() {
  ResetDoorState();
  ResetCallerRecord();
  ResetPuzzle();
  ResetGameState();
  ResetDialogue();
  ResetScoreBoard();
  ClearCarrierEvent();
  ResetCallerScreen();
  ResetStatusLine();
  RestoreStdioTerminals();
  ResetSupervision();
  ResetCallLog();
  CloseConfigFile();
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "dvquest-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs the writable buffer of templ.
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it; the error code overloads keep file system errors from
  // throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DoorTest::TakeSent() {
  FlushOutput();  // what the caller has when the door next waits
  std::string s = std::move(fake.line->sent);
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  fake.line->sent.clear();
  return s;
}
