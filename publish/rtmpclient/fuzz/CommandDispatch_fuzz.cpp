// Commands and stream messages from a server: the session's dispatch and status parsing and the
// connection's stream-message and error parsing stay inside the message and end.
#include <cstdint>
#include <vector>

#include "publish/rtmpclient/KtsNetConnection.h"
#include "publish/rtmpclient/KtsNetStream.h"
#include "publish/rtmpclient/TCMessage.h"

namespace {

class QuietSink : public rtmpclient::INetConnectionSink, public rtmpclient::INetStreamSink {
 public:
  void OnStatus(const char*, const char*, const char*, const char*, const char*) override {}
  void OnCall(const char*, const uint8_t*, uint32_t, rtmpclient::IRetValue* retValue) override {
    if (retValue) retValue->SetError(nullptr, "c", nullptr, nullptr);
  }
  void OnStatus(const char*, const char*, const char*, const char*) override {}
  void OnData(const char*, const uint8_t*, uint32_t) override {}
  void OnMedia(uint32_t, uint8_t, const uint8_t*, uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static QuietSink sink;
  static rtmpclient::KtsNetConnection connection(sink);
  static rtmpclient::INetStream* stream = [] {
    rtmpclient::INetStream* s = connection.createStream(&sink);
    connection.setStreamId(static_cast<rtmpclient::KtsNetStream*>(s), 1);
    return s;
  }();
  static_cast<void>(stream);
  const uint8_t* payload = data + 1;
  const uint32_t length = uint32_t(size - 1);
  switch (data[0] % 4) {
    case 0: {
      rtmpclient::TCMessage* message = rtmpclient::TCMessage::createWithPayload(20, payload, length);
      static_cast<rtmpclient::TCProtocolOwner&>(connection.session()).onCommand(*message);
      delete message;
      break;
    }
    case 1:
      connection.onStreamMessage(1, 0, 18, payload, length);
      break;
    case 2:
      connection.onStreamMessage(1, 0, 20, payload, length);
      break;
    default:
      connection.onError(2, payload, length);
      break;
  }
  // The queue holds the answers to server calls; nothing sends them here.
  uint32_t id, timestamp;
  while (rtmpclient::TCMessage* m = connection.session().queue().pull(&id, &timestamp)) delete m;
  return 0;
}
