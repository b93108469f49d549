#pragma once
// A remote shared object of a connection, and the sink its user gives for the server's messages
// and the changes of its properties.
#include <cstdint>

namespace rtmpclient {

class ISharedObjectSink {
 public:
  virtual ~ISharedObjectSink() = default;
  // A "send" of the shared object: the handler name and the AMF bytes after it.
  virtual void OnMessage(const char* handler, const uint8_t* bytes, uint32_t length) = 0;
  // code "change", "reject", "success" or "delete" for a property, with its old value as AMF
  // bytes (none for a new property).
  virtual void OnSync(const char* code, const char* name, const uint8_t* oldValue, uint32_t length) = 0;
};

class ISharedObject {
 public:
  virtual ~ISharedObject() = default;
  // Asks the server to use the object.
  virtual bool connect() = 0;
  // The property's value as AMF bytes into buffer: its size, or 0 when unknown or too large.
  virtual int32_t getProperty(const char* name, uint8_t* buffer, int32_t size) = 0;
  // One AMF value for the property (null removes it); sent unless a change waits for its answer.
  virtual bool setProperty(const char* name, const uint8_t* bytes, uint32_t length) = 0;
  virtual bool sendMessage(const char* handler, const uint8_t* bytes, uint32_t length) = 0;
};

}  // namespace rtmpclient
