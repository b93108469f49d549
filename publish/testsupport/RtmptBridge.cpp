/*
 * Carries HTTP requests over to TCP connections with an RTMP server. Opening makes a Session whose
 * reader thread collects the server's bytes; a send writes the request body to the socket, and its
 * response takes away what has been collected, as an idle request's does. Sessions are shared
 * pointers, so one erased from the map lives until the last request using it returns. m_lock
 * guards the map, the targets and the id counter, and each Session's own lock its pending bytes
 * and closed flag.
 */
#include "publish/testsupport/RtmptBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace publishtest {

struct RtmptBridge::Session {
  int fd = -1;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<uint8_t> pending;  // from the RTMP server, not yet in a response
  bool closed = false;
  std::thread reader;

  // The order matters: the reader must be joined before fd is closed, or it could poll a number
  // already given to another socket.
  ~Session() {
    stop = true;
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    if (reader.joinable()) reader.join();
    if (fd >= 0) close(fd);
  }
  void read() {
    uint8_t chunk[8192];
    while (!stop) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 20) != 1) continue;
      const long got = recv(fd, chunk, sizeof chunk, 0);
      std::lock_guard<std::mutex> hold(lock);
      // The end of the connection is only noted here; bytes still pending go out before handle
      // answers 404.
      if (got <= 0) {
        closed = true;
        return;
      }
      pending.insert(pending.end(), chunk, chunk + got);
    }
  }
  // The poll byte, then what arrived: odd bytes keep the tunnel, 0x01 polls again at once.
  std::vector<uint8_t> take() {
    std::lock_guard<std::mutex> hold(lock);
    // Five waiting bytes give a body of six that starts with 0x01; none give the single byte 0x03.
    std::vector<uint8_t> body(pending.size() + 1);
    body[0] = pending.empty() ? 0x03 : 0x01;
    std::copy(pending.begin(), pending.end(), body.begin() + 1);
    pending.clear();
    return body;
  }
};

RtmptBridge::RtmptBridge(int rtmpPort, const std::string& certificateFile, const std::string& keyFile, int port)
    : m_rtmpPort(rtmpPort) {
  // handle uses the lock, the map and the targets, so the server that calls it is made after them.
  m_server = std::make_unique<httptest::TestHttpServer>(
      [this](const httptest::TestHttpRequest& request, httptest::TestHttpConnection& connection) {
        return handle(request, connection);
      },
      certificateFile, keyFile, port);
}

RtmptBridge::~RtmptBridge() { Stop(); }

void RtmptBridge::Stop() {
  m_server->Stop();
  // Declared before the lock guard and so destroyed after it: the sessions join their readers
  // without m_lock held.
  std::map<std::string, std::shared_ptr<Session>> sessions;
  std::lock_guard<std::mutex> hold(m_lock);
  sessions.swap(m_sessions);
}

std::vector<std::string> RtmptBridge::targets() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_targets;
}

std::shared_ptr<RtmptBridge::Session> RtmptBridge::open() {
  auto session = std::make_shared<Session>();
  session->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(m_rtmpPort));
  // The Session's destructor closes the socket on this path; no reader runs yet.
  if (connect(session->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
  // A raw pointer, because a shared one held by the thread would keep the session alive while the
  // reader runs, and the destructor that stops the reader would not be called.
  session->reader = std::thread([raw = session.get()] { raw->read(); });
  return session;
}

bool RtmptBridge::handle(const httptest::TestHttpRequest& request, httptest::TestHttpConnection& connection) {
  // Through a proxy the request line names the whole URL.
  std::string target = request.target;
  if (target.rfind("http://", 0) == 0) target.erase(0, std::min(target.find('/', 7), target.size()));
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_targets.push_back(request.target);  // as the request line had it
  }
  if (target == "/open/1") {
    auto session = open();
    if (session == nullptr) return connection.Respond(503, {});
    char id[33];
    std::lock_guard<std::mutex> hold(m_lock);
    // Eight hexadecimal digits and 24 decimal ones make exactly 32 characters, plus the
    // terminating null.
    std::snprintf(id, sizeof id, "%08x%024d", unsigned(getpid()), ++m_nextId);
    m_sessions[id] = session;
    std::vector<uint8_t> body(id, id + 32);
    body.push_back('\n');
    return connection.Respond(200, body);
  }
  // "/<command>/<id>/<sequence>"
  const size_t idStart = target.find('/', 1);
  // In "/send/ID/7" the slashes are at 0, 5 and 8, so command is "/send", with its slash. The
  // sequence number is not looked at.
  const size_t idEnd = idStart == std::string::npos ? idStart : target.find('/', idStart + 1);
  if (idEnd == std::string::npos) return connection.Respond(400, {});
  const std::string command = target.substr(0, idStart);
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_sessions.find(target.substr(idStart + 1, idEnd - idStart - 1));
    if (found != m_sessions.end()) session = found->second;
    // The local pointer keeps the session alive until this request returns, after m_lock has been
    // released.
    if (session != nullptr && command == "/close") m_sessions.erase(found);
  }
  if (session == nullptr) return connection.Respond(404, {});
  if (command == "/close") return connection.Respond(200, {0});
  // MSG_NOSIGNAL makes a write to a closed connection fail instead of raising SIGPIPE.
  if (command == "/send" &&
      send(session->fd, request.body.data(), request.body.size(), MSG_NOSIGNAL) != long(request.body.size()))
    return connection.Respond(404, {});
  {
    std::lock_guard<std::mutex> hold(session->lock);
    if (session->closed && session->pending.empty()) return connection.Respond(404, {});
  }
  // A moment for the server's answer, so that it rides on this response.
  if (command == "/send") std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return connection.Respond(200, session->take());
}

}  // namespace publishtest
