/*
 * Separates incoming traffic by kind, so the session can deliver it without knowing about streams
 * or pending calls. Results and errors carry the transaction id of the call they answer.
 * Implementations must lock whatever they share with other threads.
 */
#pragma once
// What the session delivers to the connection (implemented by KtsNetConnection), on the
// receive thread.
#include <cstdint>

namespace rtmpclient {

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                               uint32_t length) = 0;
  virtual void onStatus(const char* code, const char* level, const char* description, const char* detail,
                        const char* redirect) = 0;
  virtual void onCommand(const char* name, uint32_t transactionId, const uint8_t* bytes, uint32_t length) = 0;
  virtual void onResult(uint32_t transactionId, const uint8_t* bytes, uint32_t length) = 0;
  virtual void onError(uint32_t transactionId, const uint8_t* bytes, uint32_t length) = 0;
  // KtsNetConnection implements this one with an empty body.
  virtual void onUserControl(uint32_t value, uint16_t event) = 0;
};

}  // namespace rtmpclient
