#pragma once
// The connection's interfaces: what callers reach through IKTCreateNetConnection, and the sinks
// they implement. Texts are 8-bit; texts handed to sinks may be null where the server sent none.
#include <cstdint>

namespace rtmpclient {

class INetStream;
class ISharedObject;
class ISharedObjectSink;
class INetStreamSink;

// Answers a server's call (passed to INetConnectionSink::OnCall).
class IRetValue {
 public:
  virtual ~IRetValue() = default;
  virtual void SetResult(const uint8_t* bytes, uint32_t length) = 0;
  virtual void SetError(const char* level, const char* code, const char* description, const char* details) = 0;
};

// The answer to a call made with a handler.
class OnResultHandler {
 public:
  virtual ~OnResultHandler() = default;
  // The AMF0 bytes after the answer's command object.
  virtual void OnResult(const uint8_t* bytes, uint32_t length) = 0;
  virtual void OnError(const char* code, const char* level, const char* description) = 0;
};

class INetConnectionSink {
 public:
  virtual ~INetConnectionSink() = default;
  virtual void OnStatus(const char* code, const char* level, const char* description, const char* detail,
                        const char* redirect) = 0;
  // retValue is null when the server expects no answer.
  virtual void OnCall(const char* method, const uint8_t* bytes, uint32_t length, IRetValue* retValue) = 0;
};

class INetConnection {
 public:
  virtual ~INetConnection() = default;
  virtual bool call(const char* method, const uint8_t* arguments, uint32_t length, OnResultHandler* handler) = 0;
  virtual bool close() = 0;
  virtual bool connect(const char* url, const uint8_t* arguments, uint32_t length) = 0;
  // which 1: the socket's send buffer; anything else: the protocol object's own.
  virtual void setBufferSize(int32_t size, int32_t which) = 0;
  virtual int32_t getBufferSize(int32_t which) = 0;
  virtual bool setConnectParameter(const char* name, const char* value) = 0;
  virtual bool getUrl(char* buffer, int32_t* size) = 0;
  virtual void setAudioCodecs(int32_t codecs) = 0;
  virtual void setVideoCodecs(int32_t codecs) = 0;
  virtual bool isConnected() = 0;
  virtual INetStream* createStream(INetStreamSink* sink) = 0;
  virtual bool deleteStream(INetStream* stream) = 0;
  // A remote shared object (persistence 0 or 1) whose messages go to sink (may be null); it
  // belongs to the connection until released.
  virtual ISharedObject* getSharedObject(const char* name, int32_t persistence, ISharedObjectSink* sink) = 0;
  virtual void releaseSharedObject(ISharedObject* object) = 0;
};

}  // namespace rtmpclient

extern "C" {
// A null sink gives null.
__attribute__((visibility("default"))) void IKTCreateNetConnection(rtmpclient::INetConnection** connection,
                                                                   rtmpclient::INetConnectionSink* sink);
// Closes and destroys; null is ignored.
__attribute__((visibility("default"))) void IKTDestroyNetConnection(rtmpclient::INetConnection* connection);
}
