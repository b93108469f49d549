#pragma once
// The object between a connection and its protocol object: the URL, the connected flag, the
// connection-level send queue, and the dispatch of incoming commands and statuses.
#include <atomic>
#include <memory>

#include "publish/rtmpclient/AmfBuffer.h"
#include "publish/rtmpclient/MessageHandler.h"
#include "publish/rtmpclient/PyrelString.h"
#include "publish/rtmpclient/TCProtocol.h"
#include "publish/rtmpclient/TCProtocolOwner.h"
#include "publish/rtmpclient/TCSendQueue.h"
#include "publish/rtmpclient/TCSendQueueHost.h"
#include "publish/rtmpclient/TCSharedObjectRegistry.h"

namespace rtmpclient {

class TCSession : public TCProtocolOwner, private TCSendQueueHost {
 public:
  explicit TCSession(MessageHandler& handler);
  ~TCSession() override;
  TCSession(const TCSession&) = delete;
  TCSession& operator=(const TCSession&) = delete;

  bool connect(const char* host, int port, int transport);
  // With wait, until both threads have ended; without (on the receive thread), the send thread.
  void close(bool wait);
  bool isConnected() const { return m_connected; }

  void setUrl(const char* url) { m_url.set(url); }
  const PyrelString& url() const { return m_url; }
  TCSendQueue& queue() { return m_queue; }
  TCSharedObjectRegistry& sharedObjects() { return m_sharedObjects; }
  // Queues a shared-object message body (context: the session).
  static void sendSharedObject(void* session, const std::vector<uint8_t>& body);
  TCProtocol& protocol() { return *m_protocol; }

  // From the protocol object (receive thread).
  void onStatus(const char* code, const char* level, const char* description, const char* details) override;
  void onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                       uint32_t length) override;
  void onCommand(const TCMessage& message) override;
  void onSharedObject(const TCMessage& message) override;
  // Hands a shared-object message to the state of its name, the URL and its persistence flag.
  void onSharedObjectMessage(uint32_t timestamp, uint8_t type, const uint8_t* payload, uint32_t length);
  void onUserControl(uint16_t event, uint32_t streamId) override;
  void onReceiveEnded() override;

 private:
  // For the session's queue.
  uint32_t messageStreamId() override { return 0; }
  void wakeSendThread() override { m_protocol->Wake(); }
  void requestBufferSize(bool socketBuffer, int32_t size) override { m_protocol->RequestBufferSize(socketBuffer, size); }

  void parseStatus(AmfBuffer& buffer, bool withServerVersion);

  MessageHandler& m_handler;
  PyrelString m_url;
  std::unique_ptr<TCProtocol> m_protocol;
  TCSendQueue m_queue;
  TCSharedObjectRegistry m_sharedObjects;
  std::atomic<bool> m_connected{false};
};

}  // namespace rtmpclient
