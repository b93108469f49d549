/*
 * Separates the connection code from the way its events are recorded: KTSInfo reports through this
 * interface and CConnectionSink turns the calls into log lines. Events concern the connection as a
 * whole, one stream given by its name, or a plain server message. The methods are pure virtual, so
 * an implementer needs at least an empty body for events it ignores.
 */
#pragma once
// What a publishing connection reports, for its log.
#include <cstdint>

namespace publish {

class IConnectionSink {
 public:
  virtual ~IConnectionSink() = default;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
  // Texts after the code may be null.
  virtual void OnNetworkStatus(const char* code, const char* level, const char* description, const char* versionText,
                               const char* url) = 0;
  virtual void OnNetworkCommand(const char* name, const uint8_t* bytes, uint32_t length, void* retValue) = 0;
  virtual void OnStreamStatus(const char* stream, const char* code, const char* level, const char* description,
                              const char* details) = 0;
  virtual void OnStreamCommand(const char* stream, const char* name, const uint8_t* bytes, uint32_t length) = 0;
  virtual void OnStreamData(const char* stream, const char* handler, const uint8_t* bytes, uint32_t length) = 0;
  virtual void OnStreamMedia(const char* stream, uint32_t timestamp, uint8_t type, const uint8_t* data,
                             uint32_t length) = 0;
  virtual void OnServerMessage(const char* text) = 0;
};

}  // namespace publish
