#pragma once
// The engine's events in the console: log lines are written at once, graph events become
// commands of the command thread, the frame rate goes to the settings record.
#include "engine/IVendaroCoreSink.h"

class CVendaroCmd;

class CmdCoreSink final : public VDCore::IVendaroCoreSink {
 public:
  explicit CmdCoreSink(CVendaroCmd* owner) : m_owner(owner) {}

  // Any engine thread.
  void OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1, const char16_t* text2) override;

 private:
  CVendaroCmd* m_owner;
};
