#pragma once
// A scripted RTMP server on a free loopback port for the publishing side's tests. It takes any
// number of connections, does a plain server handshake, answers connect, createStream, publish,
// closeStream and DVRGetStreamInfo as a server would, and records every message as it arrives.
// Built on the client library's own chunk reader and AMF code: it shares nothing with the
// live server.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace publishtest {

struct ReceivedMessage {
  int connection;  // 0 for the first accepted connection
  uint8_t type;
  uint32_t streamId;
  uint32_t timestamp;
  // Commands and data messages: their values as "name,value,..." (objects as {name:value,...},
  // dates as "date:<milliseconds>"); empty for other messages.
  std::string text;
  std::vector<uint8_t> body;
};

class ScriptedRtmpServer {
 public:
  // address: the loopback address it listens on; another one (127.0.0.2) stands for another host.
  explicit ScriptedRtmpServer(const std::string& address = "127.0.0.1");
  ~ScriptedRtmpServer();
  ScriptedRtmpServer(const ScriptedRtmpServer&) = delete;
  ScriptedRtmpServer& operator=(const ScriptedRtmpServer&) = delete;

  int port() const { return m_port; }
  std::string url() const { return "rtmp://" + m_address + ":" + std::to_string(m_port) + "/live"; }

  // The "obqVer" the connect answer carries first in its object; empty sends none.
  void setVersionText(const std::string& text);
  // The code and level of the publish answer ("NetStream.Publish.Start", "status" by default).
  void setPublishAnswer(const std::string& code, const std::string& level);
  // A non-empty description makes the connect answer a rejection carrying it (and the redirect
  // URL, when one is given), after which the server closes the connection.
  void setConnectRejection(const std::string& description, const std::string& redirect = "");
  // While refusing, a new connection is closed as soon as it is accepted.
  void setRefusing(bool refusing) { m_refusing = refusing; }
  // The recorded length (seconds) the DVRGetStreamInfo answer gives.
  void setRecordedLength(double seconds);
  // Closes every open connection; new ones are still accepted.
  void dropConnections();

  std::vector<ReceivedMessage> messages();
  // The texts of the commands, in arrival order.
  std::vector<std::string> commands();
  // Waits until a command text starts with prefix; the number of such commands seen.
  size_t waitForCommands(const std::string& prefix, size_t count, int timeoutMs = 10000);
  int connectionCount() const { return m_accepted; }

 private:
  struct Connection;

  void acceptLoop();
  void serve(std::shared_ptr<Connection> connection);
  void answer(Connection& connection, const ReceivedMessage& message);

  std::string m_address;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_refusing{false};
  std::atomic<int> m_accepted{0};
  std::thread m_acceptThread;

  std::mutex m_lock;  // everything below
  std::string m_versionText;
  std::string m_rejection;
  std::string m_redirect;
  std::string m_publishCode = "NetStream.Publish.Start";
  std::string m_publishLevel = "status";
  double m_recordedLength = 0;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::vector<std::thread> m_threads;
  std::vector<ReceivedMessage> m_messages;
};

}  // namespace publishtest
