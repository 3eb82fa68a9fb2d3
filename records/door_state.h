// The door's global state: one set of variables for the whole run, read and
// written directly by the door core, the screen output and the drop-file code.
// Flags are -1 for true and 0 for false, except localMode, suppressInputNewline
// and chatActive, which use 1.
#pragma once

#include <cstdint>
#include <string>

struct DoorState {
  // Mode, line and configuration.
  int16_t localMode = 0;
  std::string connectSpeed;
  std::string lockedSpeed;
  int16_t commPort = 0;
  int16_t useFossil = 0;
  int16_t irqOverride = 0;
  int16_t fossilStatus = 0;
  std::string dropFilePath;
  int16_t dropFormat = 0;
  std::string bbsSoftwareName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopName;

  // Terminal and screen.
  int16_t ansiOn = 0;
  int16_t colourOn = 0;
  int16_t localDisplay = 0;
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
