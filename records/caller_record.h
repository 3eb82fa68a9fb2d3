// What the drop file says about the caller, plus the lines kept only to be
// written back. One global record, filled once at start-up and written back once
// at exit. Flags are -1 for true and 0 for false unless a comment says otherwise.
// Numbers that the door only writes back are 32 bits wide, so that the BBS gets
// its own number back (a file limit of 32768, 40000 calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

struct CallerRecord {
  // Read by the other parts of the door.
  std::string userName;
  std::string firstName;
  int32_t securityLevel = 0;
  int32_t timesOn = 0;
  std::string lastCallDate;
  std::string logonTime;
  int16_t logonMinute = 0;
  int16_t minutesUsed = 0;
  int16_t minutesLeftAtEntry = 0;
  int32_t totalUploads = 0;
  int32_t totalDownloads = 0;
  int16_t errorCorrecting = 0;
  int32_t nodeNumber = 0;
  std::string pcbSysopFlag;
  int32_t userRecordNumber = 0;

  // Kept for writing the drop file back.
  std::string lastName;
  std::string aliasName;
  std::string city;
  std::string homePhone;
  std::string dataPhone;
  std::string password;
  std::string birthDate;
  std::string bbsName;
  std::string graphicsText;
  int32_t screenLength = 0;
  std::string expertMode;
  std::string defaultProtocol;
  std::string conferenceText;
  std::string conferenceNumber;
  std::string expirationDate;
  std::string lastNewFilesScan;
  int32_t dailyDownloadK = 0;
  int32_t maxDailyDownloadK = 0;
  int32_t filesDownloadedToday = 0;
  int32_t maxDailyFiles = 0;
  int32_t totalKUploaded = 0;
  int32_t totalKDownloaded = 0;
  std::string userComment;
  int32_t messagesLeft = 0;
  int16_t messagesRead = 0;
  int32_t doorsOpened = 0;
  int32_t timeAllowed = 0;
  int32_t logonSeconds = 0;
  std::string secondsLeftText;
  std::string commPortText;
  std::string baudText;
  int32_t dataBits = 0;
  std::string mainDirectory;
  std::string genDirectory;
  std::string dropSysopName;
  std::string eventTime;
  std::string ansiNgText;
  std::string recordLocking;
  std::string lastCallTime;
  int32_t bbsDefaultColour = 0;
  int32_t timeCredits = 0;
  std::string pcbNodeChat;
  std::string pcbLanguage;
  int32_t downloadBytesAllowed = 0;
  std::string usersFilePath;
  int16_t elapsedTimeOn = 0;
  int16_t lastConference = 0;
  int16_t deleteFlag = 0;
  int32_t dailyDownloadBytes = 0;
  int32_t totalDownloadBytes = 0;
  int32_t totalUploadBytes = 0;

  // BBSDEV.DRP: what it says that no other format carries, for the sysop's eyes.
  std::string userKey;        // the BBS's stable key for the caller, as given
  std::string securityRole;   // "sysop" or "cosysop" in place of a level, else ""
  std::string language;       // the caller's language tag
  std::string charsetName;    // the terminal's character set, as named
  int32_t screenColumns = 0;  // the caller's screen width, 0 when unknown

  // Format-specific lines kept only to be written back (each reader says which).
  std::vector<std::string> keptLines;
  // The line ends of the text drop file as read, so it goes back the way it came.
  LineEnd dropLineEnd = LineEnd::CrLf;

  // PCBoard formats: the binary records as read, kept whole so that the writers
  // change only their own fields and every other byte goes back as it came.
  std::string pcboardSysRecord;  // PCBOARD.SYS, 128 bytes
  std::string usersRecord;       // the caller's record of the users file, 400 bytes
  std::string usersSysRecord;    // USERS.SYS, 258 bytes
};

extern CallerRecord caller;

void ResetCallerRecord();
