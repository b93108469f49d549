#pragma once
// What the engine's output manager says of a session's servers and files, as both encoder
// programs ask it, and the status line built from it.
#include <string>
#include <vector>

#include "engine/IVendaroCore.h"

// 1 connected, 2 reconnecting, else not connected; 0 without an engine.
int GetConnectionState(VDCore::IVendaroCore* engine, const std::u16string& url);
// 0 publishing, else not; 1 without an engine.
int GetStreamState(VDCore::IVendaroCore* engine, const std::u16string& url, const std::u16string& name);
// 1 recording; other values (2 is reported) do not count; 2 without an engine.
int GetArchiveState(VDCore::IVendaroCore* engine, const std::u16string& path);

struct OutputTargets {
  bool streamOn = false;
  std::u16string primaryUrl;
  std::u16string backupUrl;
  std::vector<std::u16string> streamNames;
  bool fileOn = false;
  std::vector<std::u16string> archiveNames;
};

struct OutputStates {
  bool primaryConnected = false;
  bool backupConnected = false;
  bool primaryReconnecting = false;
  bool backupReconnecting = false;
  bool primaryStreaming = false;
  bool backupStreaming = false;
  bool recording = false;

  bool Streaming() const { return primaryStreaming || backupStreaming; }
  bool Reconnecting() const { return primaryReconnecting || backupReconnecting; }
  bool Connected() const { return primaryConnected || backupConnected; }
};

OutputStates ReadOutputStates(VDCore::IVendaroCore* engine, const OutputTargets& targets);

// "Encoding to file and Streaming to Primary and Backup..." and the like; empty when nothing is
// recorded, published or reconnecting.
std::u16string BuildStatusLine(const OutputStates& states, const OutputTargets& targets);
