/*
 * Plays the server's side of RTMP with answers set by the test, and keeps the messages clients
 * send. The accept thread gives each connection a thread of its own, which does the handshake,
 * parses messages with the client's own chunk reader, stores each one and then answers commands.
 * m_lock guards the answer settings, the messages and the lists of connections and threads, while
 * a connection's own lock guards its closing. The loops poll for 20 ms at a time so that they see
 * m_stop.
 */
#include "publish/testsupport/ScriptedRtmpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/testsupport/AmfText.h"
#include "publish/testsupport/LoopbackSocket.h"
#include "publish/testsupport/WaitUntil.h"

namespace publishtest {

using rtmpclient::AmfArchive;
using rtmpclient::AmfCommand;
using rtmpclient::AmfObject;
using rtmpclient::AmfValue;
using rtmpclient::TCChunkReader;
using rtmpclient::TCMessage;

namespace {

// Length of C1, C2, S1 and S2. With the version byte, C0 and C1 make 1537 bytes, and S0, S1 and S2
// make 3073.
constexpr int kHandshake = 1536;

}  // namespace

// One client's socket and parsing state. Only the thread in serve uses pending, position and
// nextStreamId; close can also come from a test's thread through dropConnections. The list in
// m_connections keeps the object valid after serve has returned.
struct ScriptedRtmpServer::Connection {
  int index;
  int fd;
  std::mutex lock;  // fd's closing
  bool closed = false;
  uint32_t nextStreamId = 1;
  // Bytes the chunk reader has not taken yet; it starts with a made-up S0, S1 and S2 so that
  // the client's reader reads the client's messages.
  std::vector<uint8_t> pending;
  size_t position = 0;

  // Shuts the socket down but leaves the descriptor open: serve wakes up, sees the end and closes
  // it. The flag keeps a later call from shutting down a number that has since gone to another
  // socket.
  void close() {
    std::lock_guard<std::mutex> guard(lock);
    if (!closed) shutdown(fd, SHUT_RDWR);
    closed = true;
  }
  // Takes ownership of message. The twelve bytes are a full chunk header on chunk stream 3:
  // timestamp, length and type with the high byte first, but the stream id with the low byte
  // first. There is no extended timestamp, so times must stay below 0xFFFFFF.
  void send(TCMessage* message, uint32_t streamId) {
    message->setStreamId(streamId);
    const uint32_t length = message->length(), ts = message->timestamp();
    std::vector<uint8_t> bytes{0x03, uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts),
                               uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                               message->type(), uint8_t(streamId), uint8_t(streamId >> 8),
                               uint8_t(streamId >> 16), uint8_t(streamId >> 24)};
    // 128 bytes is RTMP's default chunk size. 0xC3 continues the message on chunk stream 3, so 300
    // bytes go out as 128, 128 and 44 with two such bytes between them, 314 bytes with the header.
    for (uint32_t at = 0; at < length; at += 128) {
      if (at) bytes.push_back(0xC3);
      const uint32_t n = std::min<uint32_t>(128, length - at);
      bytes.insert(bytes.end(), message->data() + at, message->data() + at + n);
    }
    delete message;
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The chunk reader's source: hands over at most count bytes of pending and never waits. When
  // nothing is left it gives 0, and serve adds more after its next recv.
  static uint32_t read(void* context, uint8_t* destination, uint32_t count, bool* more) {
    auto* c = static_cast<Connection*>(context);
    const uint32_t n = uint32_t(std::min<size_t>(count, c->pending.size() - c->position));
    std::copy_n(c->pending.begin() + long(c->position), n, destination);
    c->position += n;
    *more = c->position < c->pending.size();
    return n;
  }
};

ScriptedRtmpServer::ScriptedRtmpServer(const std::string& address) : m_address(address) {
  // Listening begins before the thread does, so the port is known and clients can connect once the
  // constructor returns.
  m_listener = ListenOnLoopback(16, &m_port, 0, address.c_str());
  m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedRtmpServer::~ScriptedRtmpServer() {
  m_stop = true;
  // With the accept thread ended, no further thread can join the list. The list is then moved out,
  // because the threads in serve take m_lock themselves and joining them with it held could
  // deadlock.
  m_acceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    threads.swap(m_threads);
  }
  for (std::thread& thread : threads) thread.join();
  ::close(m_listener);
}

void ScriptedRtmpServer::setVersionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_versionText = text;
}

// An empty description lets connects succeed again; redirect counts only together with a
// description.
void ScriptedRtmpServer::setConnectRejection(const std::string& description, const std::string& redirect) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_rejection = description;
  m_redirect = redirect;
}

void ScriptedRtmpServer::setPublishAnswer(const std::string& code, const std::string& level) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_publishCode = code;
  m_publishLevel = level;
}

// Sent as currLen in the answer to DVRGetStreamInfo.
void ScriptedRtmpServer::setRecordedLength(double seconds) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_recordedLength = seconds;
}

// Ended connections stay in the list, and closing them again has no effect. New clients are still
// accepted.
void ScriptedRtmpServer::dropConnections() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& connection : m_connections) connection->close();
}

std::vector<ReceivedMessage> ScriptedRtmpServer::messages() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_messages;
}

std::vector<std::string> ScriptedRtmpServer::commands() {
  std::vector<std::string> texts;
  for (const ReceivedMessage& message : messages())
    if (message.type == 20) texts.push_back(message.text);
  return texts;
}

// Counts from the first message each time, so commands that came before the call count too. After
// a timeout the result is below count and tells how many did arrive.
size_t ScriptedRtmpServer::waitForCommands(const std::string& prefix, size_t count, int timeoutMs) {
  size_t seen = 0;
  WaitUntil(
      [&] {
        const std::vector<std::string> texts = commands();
        seen = size_t(std::count_if(texts.begin(), texts.end(),
                                    [&](const std::string& text) { return text.rfind(prefix, 0) == 0; }));
        return seen >= count;
      },
      timeoutMs);
  return seen;
}

void ScriptedRtmpServer::acceptLoop() {
  while (!m_stop) {
    // If listening failed, m_listener is -1; poll ignores such an entry, and the loop idles until
    // m_stop.
    pollfd p{m_listener, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(m_listener, nullptr, nullptr);
    if (fd < 0) continue;
    // A refused client sees its connection open and then end without a handshake byte; it gets no
    // index.
    if (m_refusing) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->index = m_accepted++;
    connection->fd = fd;
    std::lock_guard<std::mutex> lock(m_lock);
    m_connections.push_back(connection);
    m_threads.emplace_back([this, connection] { serve(connection); });
  }
}

void ScriptedRtmpServer::serve(std::shared_ptr<Connection> connection) {
  Connection& c = *connection;
  std::vector<uint8_t> c0c1(1 + kHandshake), c2(kHandshake);
  if (ReceiveExactly(c.fd, c0c1.data(), c0c1.size(), m_stop)) {
    // S1 and S2 are filler, so S2 does not repeat the client's C1.
    std::vector<uint8_t> s0s1s2(1 + 2 * kHandshake, 0x11);
    s0s1s2[0] = 3;
    ::send(c.fd, s0s1s2.data(), s0s1s2.size(), MSG_NOSIGNAL);
    if (ReceiveExactly(c.fd, c2.data(), c2.size(), m_stop)) {
      c.pending.assign(1 + 2 * kHandshake, 0);
      c.pending[0] = 3;
      TCChunkReader reader(&Connection::read, &c, nullptr, nullptr);
      while (!m_stop) {
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t buffer[65536];
        const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        c.pending.insert(c.pending.end(), buffer, buffer + got);
        bool more = false;
        // One recv can bring several messages, so the reader is asked until it has no more.
        while (TCMessage* m = reader.Next(&more)) {
          ReceivedMessage message{c.index, m->type(), m->streamId(), m->timestamp(), "",
                                  std::vector<uint8_t>(m->data(), m->data() + m->length())};
          delete m;
          // Types 20 and 18 are AMF0 commands and data. Their values are joined with commas into
          // text, which stays empty for other types.
          if (message.type == 20 || message.type == 18) {
            AmfArchive archive(message.body.data(), int32_t(message.body.size()));
            for (bool first = true;; first = false) {
              AmfValue value;
              if (archive.transferValue(value) == AmfArchive::kEndMarker) break;
              if (!first) message.text += ',';
              message.text += DescribeAmf(value);
            }
          }
          {
            std::lock_guard<std::mutex> lock(m_lock);
            // Stored before the answer goes out: once a client has its reply, the command is
            // already in messages().
            m_messages.push_back(message);
          }
          if (message.type == 20) answer(c, message);
        }
        // Drops what the reader has taken, so that pending does not grow with the stream; a
        // remainder moves to the front, where position 0 finds it.
        c.pending.erase(c.pending.begin(), c.pending.begin() + long(c.position));
        c.position = 0;
      }
    }
  }
  // Sets closed under the connection's lock before the descriptor is given back, so
  // dropConnections cannot touch a reused number.
  c.close();
  ::close(c.fd);
}

// Reads the name, the transaction id, the command object and the first argument, in the order RTMP
// commands carry them. Runs on the connection's own thread, so replies leave in the order of the
// commands.
void ScriptedRtmpServer::answer(Connection& connection, const ReceivedMessage& message) {
  AmfArchive archive(message.body.data(), int32_t(message.body.size()));
  AmfValue name, id, object, first;
  archive.transferValue(name);
  archive.transferValue(id);
  archive.transferValue(object);
  archive.transferValue(first);
  const std::string command = name.tag() == AmfValue::kString ? name.getString() : "";
  std::unique_lock<std::mutex> lock(m_lock);
  AmfObject data;  // nested: stays ours
  AmfCommand reply;
  // Repeating the client's id lets it match the reply to its call; onStatus sets 0 instead, as it
  // answers no call.
  reply.setTransactionId(AmfValue::number(id.getNumber()));
  uint32_t streamId = 0;
  bool closeAfter = false;
  if (command == "connect" && !m_rejection.empty()) {
    reply.setErrorName();
    reply.addArgumentProperty("level", AmfValue::string("error"));
    reply.addArgumentProperty("code", AmfValue::string("NetConnection.Connect.Rejected"));
    // The client reads the description as the fourth property.
    reply.addArgumentProperty("description", AmfValue::string(m_rejection.c_str()));
    // level and code are the first two properties, so this repeat is the fourth and ex below the
    // fifth.
    reply.addArgumentProperty("description", AmfValue::string(m_rejection.c_str()));
    if (!m_redirect.empty()) {
      // The client reads the redirect as the fifth property.
      data.append("code", AmfValue::number(302));
      data.append("redirect", AmfValue::string(m_redirect.c_str()));
      AmfValue ex;
      ex.setObject(AmfValue::kObject, &data);
      reply.addArgumentProperty("ex", ex);
    }
    closeAfter = true;
  } else if (command == "connect") {
    reply.setResultName();
    if (!m_versionText.empty()) reply.addCommandProperty("obqVer", AmfValue::string(m_versionText.c_str()));
    reply.addCommandProperty("fmsVer", AmfValue::string("FMS/3,0,1,123"));
    reply.setStatus("status", "NetConnection.Connect.Success", "Connection succeeded.", nullptr);
  } else if (command == "createStream") {
    reply.setResultName();
    // Ids start at 1 on each connection, so two clients can both have stream 1; a message's
    // connection index tells them apart.
    reply.addArgument(AmfValue::number(connection.nextStreamId++));
  } else if (command == "publish" || command == "closeStream") {
    reply.setName("onStatus");
    reply.setTransactionId(AmfValue::number(0));
    const bool publish = command == "publish";
    reply.setStatus(publish ? m_publishLevel.c_str() : "status",
                    publish ? m_publishCode.c_str() : "NetStream.Unpublish.Success", "scripted", nullptr);
    // The status goes out on the stream the command came on; the other replies use stream 0.
    streamId = message.streamId;
  } else if (command == "DVRGetStreamInfo") {
    data.append("streamName", AmfValue::string(first.tag() == AmfValue::kString ? first.getString() : ""));
    data.append("isRec", AmfValue::boolean(true));
    data.append("currLen", AmfValue::number(m_recordedLength));
    AmfValue dataValue;
    dataValue.setObject(AmfValue::kObject, &data);
    reply.setResultName();
    reply.addArgumentProperty("code", AmfValue::string("NetConnection.Call.Success"));
    reply.addArgumentProperty("data", dataValue);
  } else {
    // Other commands are recorded but get no reply.
    return;
  }
  // The settings have been read, so a slow send or the pause below does not hold up other
  // connections or the test.
  lock.unlock();
  connection.send(reply.buildCommand(), streamId);
  if (closeAfter) {
    // Sent before the close, as a server does.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // serve leaves its loop when recv reports the end, and closes the descriptor there.
    connection.close();
  }
}

}  // namespace publishtest
