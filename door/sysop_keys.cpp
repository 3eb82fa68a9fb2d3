/*
 * Acts on keys from the local keyboard by changing the shared door and caller records and
 * redrawing the status line. SysopKey does the work for a single key. During a pause
 * ServeKeysInPause empties the keyboard, passes on what IsSysopKey accepts and queues the rest,
 * and NextLocalKey drains that queue before it reads the console, so typed text keeps its order. A
 * key added to SysopKey must be added to IsSysopKey too, or a pause will hold it back as text.
 */
#include "door/sysop_keys.h"

#include <deque>

#include "door/call_log.h"
#include "door/chat.h"
#include "door/input.h"
#include "door/shell.h"
#include "door/shutdown.h"
#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/status_line.h"

namespace {

// Extended keys carry their second byte in the high half: Up arrives as NUL and 'H' (0x48), hence
// 0x4800. ESC is a plain character.
enum : uint16_t {
  kUp = 0x4800,
  kDown = 0x5000,
  kRight = 0x4D00,
  kLeft = 0x4B00,
  kHome = 0x4700,
  kF3 = 0x3D00,
  kF4 = 0x3E00,
  kF5 = 0x3F00,
  kF7 = 0x4100,
  kF8 = 0x4200,
  kF9 = 0x4300,
  kF10 = 0x4400,
  kAltX = 0x2D00,
  kAltN = 0x3100,
  kEsc = 27,
};

void AdjustTime(int16_t minutes) {
  door.sysopTimeAdjust = static_cast<int16_t>(door.sysopTimeAdjust + minutes);
  LogSysop(SysopDoing::Time, -minutes);  // the adjustment counts minutes used
  UpdateStatusLine();
}

void AdjustLevel(int32_t step) {
  caller.securityRole.clear();  // the level the sysop sets is a number
  // Added as unsigned because signed overflow is undefined: one step up from INT32_MAX wraps to
  // INT32_MIN.
  caller.securityLevel = static_cast<int32_t>(static_cast<uint32_t>(caller.securityLevel) +
                                              static_cast<uint32_t>(step));
  LogSysop(SysopDoing::Level, caller.securityLevel);
  UpdateStatusLine();
}

// The toggles are -1/0 flags, but a drop file may leave any value in them:
// everything but -1 counts as off.
void Toggle(int16_t& flag) {
  flag = flag == -1 ? 0 : -1;
  // Cleared first so the toggle below turns the legend on, with the new flag in it, even if it was
  // already showing.
  door.statusHelpShown = 0;
  ToggleStatusHelp();
}

// The PCBoard sysop flags live in one field; only those formats have it.
void TogglePcbFlag(const char* letter) {
  // The same letter again blanks the field, while the other letter replaces it: X then N leaves N.
  if (door.dropFormat == 1 || door.dropFormat == 2)
    caller.pcbSysopFlag = caller.pcbSysopFlag == letter ? " " : letter;
  if (door.localDisplay == -1) UpdateStatusLine();
}

void SwitchLocalDisplay() {
  Console& console = Os().console();
  console.SetWindow(1, 25);
  if (door.localDisplay == 0) {
    door.localDisplay = -1;
    for (int row = 24; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) console.PutCell(row, column, ' ', 0x70);
    console.SetColour(7, 0);
    // Leaves rows 24 and 25 outside the window, where the status line stays.
    console.SetWindow(1, 23);
    console.MoveCursor(1, 1);
    console.ShowCursor(true);
    UpdateStatusLine();
  } else {
    door.localDisplay = 0;
    console.SetColour(7, 0);
    console.MoveCursor(1, 1);
    console.ShowCursor(false);
    console.screen().Clear();
  }
}

std::deque<std::string> heldKeys;

}  // namespace

bool IsSysopKey(int16_t keyCode) {
  switch (static_cast<uint16_t>(keyCode)) {
    case kUp:
    case kDown:
    case kRight:
    case kLeft:
    case kHome:
    case kF3:
    case kF4:
    case kF5:
    case kF7:
    case kF8:
    case kF9:
    case kF10:
    case kAltX:
    case kAltN:
      return true;
    default:
      return false;
  }
}

void ServeKeysInPause() {
  Console& console = Os().console();
  for (std::string key = console.ReadKey(); !key.empty(); key = console.ReadKey()) {
    KeyCode(key);
    if (IsSysopKey(door.lastKeyCode)) {
      door.lastKeyTime = SecondsOfDay();
      // The result can be ignored: only ESC gives true, and IsSysopKey turns ESC away.
      SysopKey(door.lastKeyCode);
    } else {
      heldKeys.push_back(std::move(key));
    }
  }
}

std::string NextLocalKey() {
  if (heldKeys.empty()) return Os().console().ReadKey();
  std::string key = std::move(heldKeys.front());
  heldKeys.pop_front();
  return key;
}

void DropHeldKeys() {
  heldKeys.clear();
}

bool SysopKey(int16_t keyCode) {
  switch (static_cast<uint16_t>(keyCode)) {
    case kUp:
      AdjustTime(-5);
      break;
    case kDown:
      AdjustTime(5);
      break;
    case kRight:
      AdjustLevel(1);
      break;
    case kLeft:
      AdjustLevel(-1);
      break;
    case kHome:
      ToggleStatusHelp();
      break;
    case kF3:
      Toggle(door.printerOn);
      break;
    case kF4:
      Toggle(door.pageBell);
      break;
    case kF5:
      SysopShell();
      break;
    case kF7:
      Toggle(door.callerAlarm);
      break;
    case kF8:
      // The reason is set first because DoorExit does not return here; the F9 case is not reached.
      EndingBecause(CallEnd::Sysop);
      DoorExit("Y");
    case kF9:
      SwitchLocalDisplay();
      break;
    case kF10:
      // Ignored while a chat runs, so chats do not nest.
      if (door.chatActive != 1) SysopChat();
      break;
    case kAltX:
      TogglePcbFlag("X");
      break;
    case kAltN:
      TogglePcbFlag("N");
      break;
    case kEsc:
      if (door.chatActive == 1) {
        door.lastAnswer = std::string(1, '\x1b');
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
