#pragma once
// A scripted RTMP server for the publishing connection's tests: the test reads what the client
// sends and answers as a server would (connect answers, rejections with redirects, createStream,
// publish and unpublish answers). One connection per server.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "publish/connection/IConnectionSink.h"
#include "publish/connection/StatusRecord.h"
#include "publish/rtmpclient/tests/ClientHarness.h"

namespace publish {

using rtmpclient::AmfCommand;
using rtmpclient::AmfObject;
using rtmpclient::AmfValue;
using rtmpclient::ClientHarness;

// A log sink that keeps the lines it is given.
class RecordingLog final : public IConnectionSink {
 public:
  void OnConnected() override {}
  void OnDisconnected() override {}
  void OnNetworkStatus(const char* code, const char*, const char*, const char*, const char*) override {
    Add(std::string("net:") + TextOf(code));
  }
  void OnNetworkCommand(const char* name, const uint8_t*, uint32_t, void*) override { Add("call:" + TextOf(name)); }
  void OnStreamStatus(const char* stream, const char* code, const char*, const char*, const char*) override {
    Add("stream:" + TextOf(stream) + ":" + TextOf(code));
  }
  void OnStreamCommand(const char*, const char*, const uint8_t*, uint32_t) override {}
  void OnStreamData(const char*, const char*, const uint8_t*, uint32_t) override {}
  void OnStreamMedia(const char*, uint32_t, uint8_t, const uint8_t*, uint32_t) override {}
  void OnServerMessage(const char* text) override { Add("message:" + TextOf(text)); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back(line);
  }
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// The harness's own connection stays idle, only its server and its decoding of what arrives
// are used.
class ScriptedServer {
 public:
  std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(h.server.port) + "/live"; }
  // The first command starting with prefix, or "" when none came within the time.
  std::string waitFor(const std::string& prefix, int timeoutMs = 5000) {
    std::string found;
    publishtest::WaitUntil(
        [&] {
          for (const std::string& c : h.commands())
            if (c.rfind(prefix, 0) == 0) return found = c, true;
          return false;
        },
        timeoutMs);
    return found;
  }
  void accept(const char* version) {
    AmfCommand answer;
    answer.setResultName();
    answer.setTransactionId(AmfValue::number(1));
    answer.addCommandProperty("obqVer", AmfValue::string(version));
    answer.setStatus("status", "NetConnection.Connect.Success", "Connection succeeded.", nullptr);
    h.send(answer.buildCommand());
  }
  // A rejection carrying a redirect (when one is given), then the close that follows it.
  void reject(const char* description, const char* redirect) {
    AmfObject ex;
    ex.append("code", AmfValue::number(302));
    ex.append("redirect", AmfValue::string(redirect));
    AmfValue exValue;
    exValue.setObject(AmfValue::kObject, &ex);
    AmfCommand answer;
    answer.setErrorName();
    answer.setTransactionId(AmfValue::number(1));
    answer.addCommandProperty("fmsVer", AmfValue::string("FMS/3,5,1,516"));
    answer.addArgumentProperty("level", AmfValue::string("error"));
    answer.addArgumentProperty("code", AmfValue::string("NetConnection.Connect.Rejected"));
    // The client reads the properties by position: the redirect only as the fifth.
    answer.addArgumentProperty("description", AmfValue::string(description));
    answer.addArgumentProperty("description", AmfValue::string(description));
    if (redirect) answer.addArgumentProperty("ex", exValue);
    h.send(answer.buildCommand());
    // The fake server sends what is queued before it looks at the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    h.server.closeConnection();
  }
  // Answers the client's createStream with message stream 1.
  void answerCreateStream() {
    const std::string command = waitFor("0:createStream,");
    ASSERT_FALSE(command.empty());
    AmfCommand answer;
    answer.setResultName();
    answer.setTransactionId(AmfValue::number(std::stod(command.substr(15))));
    answer.addArgument(AmfValue::number(1));
    h.send(answer.buildCommand());
  }
  void streamStatus(const char* level, const char* code) {
    AmfCommand status;
    status.setName("onStatus");
    status.setTransactionId(AmfValue::number(0));
    status.setStatus(level, code, "scripted", nullptr);
    h.send(status.buildCommand(), 1);
  }

  ClientHarness h;
};

inline std::vector<std::unique_ptr<ScriptedServer>> MakeServers(size_t count) {
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  for (size_t i = 0; i < count; ++i) servers.push_back(std::make_unique<ScriptedServer>());
  return servers;
}

}  // namespace publish
