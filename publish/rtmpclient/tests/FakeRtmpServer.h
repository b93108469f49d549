/*
 * Listens on a loopback port and serves one accepted client from a background thread: it goes
 * through the handshake, then alternates between sending queued bytes and polling for input. The
 * test thread and the serving thread share two byte buffers under one mutex, plus atomic flags.
 * Bytes queued before the handshake is through wait until that loop starts.
 */
#pragma once
// A one-connection RTMP server on a loopback port for the protocol object's tests: it answers
// the handshake, then counts what arrives and can send bytes or close the connection.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "publish/testsupport/LoopbackSocket.h"

namespace rtmpclient {

class FakeRtmpServer {
 public:
  FakeRtmpServer() {
    m_listener = publishtest::ListenOnLoopback(1, &port);
    // Started in the constructor body, when the members are initialized and the listener and port
    // are set, since serve() reads them at once.
    m_thread = std::thread([this] { serve(); });
  }
  ~FakeRtmpServer() {
    // The flag must be set before the join, because serve() leaves its loops only after seeing it
    // or losing the client. The listener is closed last, as serve() may still be polling it.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }

  // Bytes received after the handshake.
  std::vector<uint8_t> received() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
  }
  size_t receivedSize() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received.size();
  }
  void send(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
  }
  void closeConnection() { m_close = true; }
  bool handshakeDone() const { return m_handshakeDone; }

  int port = 0;

 private:
  bool readExactly(int fd, uint8_t* to, size_t n) { return publishtest::ReceiveExactly(fd, to, n, m_stop); }

  void serve() {
    int fd = -1;
    while (!m_stop && fd < 0) {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) fd = accept(m_listener, nullptr, nullptr);
    }
    if (fd < 0) return;
    std::vector<uint8_t> c0c1(1537), c2(1536);
    if (readExactly(fd, c0c1.data(), c0c1.size())) {
      std::vector<uint8_t> s0s1s2(1 + 2 * 1536, 0x11);
      s0s1s2[0] = 3;
      ::send(fd, s0s1s2.data(), s0s1s2.size(), MSG_NOSIGNAL);
      if (readExactly(fd, c2.data(), c2.size())) m_handshakeDone = true;
    }
    while (m_handshakeDone && !m_stop && !m_close) {
      std::vector<uint8_t> out;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapping empties the queue under the lock, so the send that may block runs without it
        // and the test can go on queueing.
        out.swap(m_outgoing);
      }
      if (!out.empty()) ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      pollfd p{fd, POLLIN, 0};
      // The 5 ms timeout bounds how long newly queued bytes or a stop request go unnoticed while
      // the client is silent.
      if (poll(&p, 1, 5) <= 0) continue;
      uint8_t buffer[65536];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      std::lock_guard<std::mutex> lock(m_lock);
      m_received.insert(m_received.end(), buffer, buffer + got);
    }
    ::close(fd);
  }

  int m_listener = -1;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_close{false};
  std::atomic<bool> m_handshakeDone{false};
  std::mutex m_lock;
  std::vector<uint8_t> m_received;
  std::vector<uint8_t> m_outgoing;
};

}  // namespace rtmpclient
