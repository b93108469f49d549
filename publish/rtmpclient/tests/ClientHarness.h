#pragma once
// A connection made through IKTCreateNetConnection, connected to a FakeRtmpServer (directly, or
// through the RTMPT bridge over the HTTP tunnel): the test reads the commands the client sends
// (decoded to text) and sends the server's messages itself.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/rtmpclient/tests/FakeRtmpServer.h"
#include "publish/rtmpclient/tests/RecordingSinks.h"
#include "publish/testsupport/AmfText.h"
#include "publish/testsupport/RtmptBridge.h"
#include "publish/testsupport/WaitUntil.h"

namespace rtmpclient {

// The chunks of one message as a server sends them: chunk stream 3, chunk size 128, a timestamp
// below 0xFFFFFF.
inline std::vector<uint8_t> ServerChunks(const TCMessage& message) {
  const uint32_t length = message.length(), sid = message.streamId(), ts = message.timestamp();
  std::vector<uint8_t> bytes{0x03, uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts),
                             uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             message.type(), uint8_t(sid), uint8_t(sid >> 8), uint8_t(sid >> 16), uint8_t(sid >> 24)};
  for (uint32_t at = 0; at < length; at += 128) {
    if (at) bytes.push_back(0xC3);
    const uint32_t n = std::min<uint32_t>(128, length - at);
    bytes.insert(bytes.end(), message.data() + at, message.data() + at + n);
  }
  return bytes;
}

class ClientHarness {
 public:
  explicit ClientHarness(bool tunnel = false)
      : bridge(tunnel ? std::make_unique<publishtest::RtmptBridge>(server.port) : nullptr) {
    IKTCreateNetConnection(&connection, &sink);
  }
  ~ClientHarness() { IKTDestroyNetConnection(connection); }

  std::string url() const {
    return bridge ? "rtmpt://127.0.0.1:" + std::to_string(bridge->port()) + "/live/a"
                  : "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live/a";
  }
  // connect, and wait for the server to have the connect command.
  void connect() {
    connection->connect(url().c_str(), nullptr, 0);
    publishtest::WaitUntil([this] { return !commands().empty(); });
  }
  // Sends the server's message.
  void send(TCMessage* message, uint32_t streamId = 0) {
    message->setStreamId(streamId);
    server.send(ServerChunks(*message));
    delete message;
  }
  // The answer to connect that a typical server gives.
  void acceptConnect() {
    AmfCommand answer;
    answer.setTransactionId(AmfValue::number(1));
    answer.addCommandProperty("fmsVer", AmfValue::string("FMS/3,0,1,123"));
    answer.setStatus("status", "NetConnection.Connect.Success", "Connection succeeded.", nullptr);
    send(answer.buildCommand());
    publishtest::WaitUntil([this] { return connection->isConnected(); });
  }
  // Every command and data message the client has sent, decoded: "stream id:value,value,...".
  std::vector<std::string> commands() {
    std::vector<uint8_t> bytes(1 + 2 * 1536, 0);
    bytes[0] = 3;
    const std::vector<uint8_t> received = server.received();
    bytes.insert(bytes.end(), received.begin(), received.end());
    Source source{bytes, 0};
    TCChunkReader reader(&Source::read, &source, nullptr, nullptr);
    std::vector<std::string> out;
    bool more = false;
    while (TCMessage* m = reader.Next(&more)) {
      if (m->type() == 20 || m->type() == 18) {
        AmfArchive archive(m->data(), int32_t(m->length()));
        std::string text = std::to_string(m->streamId()) + ":";
        for (bool first = true;; first = false) {
          AmfValue value;
          if (archive.transferValue(value) == AmfArchive::kEndMarker) break;
          if (!first) text += ',';
          text += publishtest::DescribeAmf(value);
        }
        out.push_back(text);
      }
      delete m;
    }
    return out;
  }
  // Waits until the client has sent count commands and returns them.
  std::vector<std::string> waitForCommands(size_t count) {
    publishtest::WaitUntil([&] { return commands().size() >= count; }, 5000);
    return commands();
  }

  FakeRtmpServer server;
  std::unique_ptr<publishtest::RtmptBridge> bridge;
  RecordingConnectionSink sink;
  INetConnection* connection = nullptr;

 private:
  struct Source {
    std::vector<uint8_t>& bytes;
    size_t position;
    static uint32_t read(void* context, uint8_t* destination, uint32_t count, bool* more) {
      auto* s = static_cast<Source*>(context);
      const uint32_t n = uint32_t(std::min<size_t>(count, s->bytes.size() - s->position));
      std::copy_n(s->bytes.begin() + long(s->position), n, destination);
      s->position += n;
      *more = s->position < s->bytes.size();
      return n;
    }
  };
};

}  // namespace rtmpclient
