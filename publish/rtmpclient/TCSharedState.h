#pragma once
// The state behind the shared objects of one name, connection address and persistence: the
// properties with their change counts and states, and the shared-object messages (type 19)
// both ways. Property values are kept as their AMF bytes.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "publish/rtmpclient/ISharedObject.h"

namespace rtmpclient {

class TCSharedState {
 public:
  enum Event : uint8_t {
    kUse = 1,
    kRequestChange = 3,
    kChange = 4,
    kSuccess = 5,
    kSendMessage = 6,
    kStatus = 7,
    kClear = 8,
    kRemove = 9,
    kRequestRemove = 10,
    kUseSuccess = 11,
  };
  enum PropertyState { kConfirmed = 0, kAwaitingConfirmation = 1, kSetByServer = 4 };

  // Sends a finished message body (type 19 on stream 0).
  using Sender = void (*)(void* context, const std::vector<uint8_t>& body);

  TCSharedState(std::string name, std::string address, bool persistent, ISharedObjectSink* sink, Sender sender,
                void* context);

  // Name, connection address text and persistence: the registry's key.
  bool matches(const std::string& name, const std::string& address, bool persistent) const;

  void connect();
  bool sendMessage(const char* handler, const uint8_t* bytes, uint32_t length);
  // false when the bytes are not one AMF value.
  bool setProperty(const std::string& name, const uint8_t* bytes, uint32_t length);
  int32_t getProperty(const std::string& name, uint8_t* buffer, int32_t size);
  // An incoming message (receive thread): the events change the properties, the sink hears of it.
  void apply(const uint8_t* payload, uint32_t length);

 private:
  struct Property {
    std::string name;
    std::vector<uint8_t> value;
    uint32_t changes = 0;
    int state = kSetByServer;
  };
  struct Notification {
    const char* code;
    std::string name;
    std::vector<uint8_t> oldValue;
  };
  // What a message gives the sink, handed over once the lock is released.
  struct Deliveries {
    std::vector<Notification> notes;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> messages;
  };

  std::vector<uint8_t> header(uint32_t version) const;
  Property* find(const std::string& name);
  void applyEvent(uint8_t type, const uint8_t* data, uint32_t length, Deliveries& out);

  const std::string m_name;
  const std::string m_address;
  const bool m_persistent;
  ISharedObjectSink* const m_sink;
  const Sender m_sender;
  void* const m_context;
  std::mutex m_lock;  // callers and the receive thread
  bool m_awaitingUse = true;
  std::list<Property> m_properties;
};

// One AMF0 value at the start of bytes: its length, or 0 when the bytes hold none.
uint32_t AmfValueLength(const uint8_t* bytes, uint32_t length);

}  // namespace rtmpclient
