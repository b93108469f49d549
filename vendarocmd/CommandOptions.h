/*
 * A plain record in which options that take a value pair a flag with that value, so one given with
 * empty text differs from one not given. The defaults stand for an empty command line.
 */
#pragma once
// The console's command-line options, as the parser leaves them.
#include <string>

struct CommandOptions {
  bool gui = false;
  bool profileGiven = false;
  std::u16string profilePath;
  bool logGiven = false;
  std::u16string logPath;
  bool primaryAuthGiven = false;
  std::u16string primaryAuth;
  bool backupAuthGiven = false;
  std::u16string backupAuth;
  bool stop = false;
  std::u16string stopId;
  // The flag keeps an explicit 0 apart from an absent option, which leaves the same number.
  bool restartGiven = false;
  unsigned restartMinutes = 0;
  bool registerOsLaunch = false;
  bool unregister = false;
  std::u16string unregisterId;
  bool repairProfile = false;
  bool error = false;
  std::u16string errorId;
  bool dvrStart = false;
  std::u16string dvrStartId;
  bool dvrStop = false;
  std::u16string dvrStopId;
  bool dvrState = false;
  std::u16string dvrStateId;
};
