#pragma once
// A remote shared object handed out by a connection. Objects of one name and persistence on a
// connection share one state; a refused name gives an object whose operations do nothing.
#include <memory>

#include "publish/rtmpclient/ISharedObject.h"
#include "publish/rtmpclient/TCSharedState.h"

namespace rtmpclient {

class TCSession;

// Empty names, control and reserved characters, "//", and names climbing out with "../" are refused.
bool IsValidSharedObjectName(const char* name);

class KtsSharedObject : public ISharedObject {
 public:
  KtsSharedObject(TCSession& session, const char* name, int persistence, ISharedObjectSink* sink);

  bool connect() override;
  int32_t getProperty(const char* name, uint8_t* buffer, int32_t size) override;
  bool setProperty(const char* name, const uint8_t* bytes, uint32_t length) override;
  bool sendMessage(const char* handler, const uint8_t* bytes, uint32_t length) override;

 private:
  std::shared_ptr<TCSharedState> m_state;
};

}  // namespace rtmpclient
