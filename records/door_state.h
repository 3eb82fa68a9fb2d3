// The door's global state: one set of variables for the whole run, read and
// written directly by the door core, the screen output and the drop-file code.
// Flags are -1 for true and 0 for false, except localMode, suppressInputNewline
// and chatActive, which use 1.
#pragma once

#include <cstdint>
#include <string>

// Code page 437 as the door keeps its texts; UTF-8; plain ASCII (the nearest
// letter or sign for each PC character above 127).
enum class LineCharset : uint8_t { Cp437, Utf8, Ascii };

struct DoorState {
  // Mode, line and configuration.
  int16_t localMode = 0;
  std::string connectSpeed;
  std::string lockedSpeed;
  int16_t commPort = 0;
  int16_t useFossil = 0;
  int16_t irqOverride = 0;
  int16_t fossilStatus = 0;
  // A connection the BBS left open on a descriptor and named in DOOR32.SYS
  // (lineHandedOver -1): its comm type (1 a serial tty, 2 a telnet socket,
  // anything else none the door drives) and the descriptor.
  int16_t lineHandedOver = 0;
  int32_t commType = 0;
  int32_t lineHandle = -1;
  std::string dropFilePath;
  int16_t dropFormat = 0;
  // The drop file was named by the BBSDEV_DRP environment variable: its path is
  // taken exactly, in place of the configuration's line 1 and --dropfile.
  bool dropFileFromEnvironment = false;
  std::string bbsSoftwareName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopName;

  // Terminal and screen.
  // The character set of the caller's terminal: what goes to the line is
  // converted into it from code page 437, and keys read from it back.
  LineCharset lineCharset = LineCharset::Cp437;
  int16_t ansiOn = 0;
  int16_t colourOn = 0;
  int16_t localDisplay = 0;
  // The drop file says the door shows no screen of its own (BBSDEV.DRP line 19):
  // the local screen then goes only to a sysop who attaches.
  bool withoutLocalScreen = false;
  int16_t cursorRow = 0;
  int16_t cursorColumn = 0;
  int16_t suppressColourCodes = 0;
  std::string escKey;
  std::string crlf;
  std::string blank;

  // Time keeping and input.
  int16_t doorStartMinute = 0;
  int32_t lastKeyTime = 0;
  int16_t keyboardTimeout = 0;
  int16_t sysopTimeAdjust = 0;
  int16_t minutesInDoor = 0;
  int16_t minutesLeft = 0;
  std::string lastAnswer;
  int16_t lastKeyCode = 0;
  int16_t suppressInputNewline = 0;
  int16_t chatActive = 0;
  int16_t statusHelpShown = 0;

  // The sysop's toggles.
  int16_t printerOn = 0;
  int16_t pageBell = 0;
  int16_t callerAlarm = 0;
};

extern DoorState door;

// The game's names, set by the game before DoorStartup and shown by the door.
extern std::string programName;
extern std::string programVersion;
extern std::string shortName;

// Back to the values the program starts with (tests).
void ResetDoorState();
