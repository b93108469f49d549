#include "publish/connection/NCSink.h"

#include <string>

#include "publish/connection/StatusText.h"

namespace publish {

void NCSink::OnStatus(const char* code, const char* level, const char* description, const char* versionText,
                      const char* redirect) {
  const StatusClass kind = ClassifyStatus(TextOf(code));
  // A rejection alone does not wake the waiter: the close that follows it does, and the waiter
  // then finds both.
  Add({TextOf(code), TextOf(level), TextOf(description), TextOf(versionText), TextOf(redirect)}, kind != kCallFailed,
      kind != kConnectRejected,
      [&] { m_log->OnNetworkStatus(code, level, description, versionText, redirect); });
}

void NCSink::OnCall(const char* method, const uint8_t* bytes, uint32_t length, rtmpclient::IRetValue* retValue) {
  ryxcommon::OS::Lock lock(&mutex());
  m_log->OnNetworkCommand(method, bytes, length, retValue);
}

}  // namespace publish
