#pragma once
// The encoder's side of the access-module plug-ins: version, description, the host flag, and
// the done event an adaptor signals when it has finished with a connection.
#include <mutex>
#include <string>

#include "media/framework/SyncObject.h"
#include "publish/connection/LvqeAccess.h"

namespace publish {

class AccessContainer final : public ILvqeAccessContainer {
 public:
  static constexpr DWORD kDefaultWaitMs = 60000;

  // waitMs bounds WaitDone: a plug-in that never signals must not hold the connecting thread.
  explicit AccessContainer(DWORD waitMs = kDefaultWaitMs) : m_doneEvent(false), m_waitMs(waitMs) {}

  const char* GetVersion() override { return "3.1.0.8703"; }
  const char* GetDescription() override { return "Sample LVQE Connection Container"; }
  uint8_t GetHostFlag() override { return m_hostFlag; }
  void SignalDone() override { m_doneEvent.Set(); }

  void SetHostFlag(uint8_t flag) { m_hostFlag = flag; }
  // False when the adaptor did not signal within the wait.
  bool WaitDone();
  // Keeps at most 1024 characters.
  void SetMessage(const std::string& text);
  std::string GetMessage();

 private:
  uint8_t m_hostFlag = 0;
  ryxcommon::OS::Event m_doneEvent;
  const DWORD m_waitMs;
  std::mutex m_lock;
  std::string m_message;
};

}  // namespace publish
