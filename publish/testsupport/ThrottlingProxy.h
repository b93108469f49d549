#pragma once
// A TCP relay on the loopback that limits the client-to-server direction to a given number of
// bytes per second, like a slow upstream link (the kernel here has no traffic shaping). The
// server-to-client direction is not limited. The limit can change while connections run.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace publishtest {

class ThrottlingProxy {
 public:
  // bytesPerSecond 0: no limit.
  ThrottlingProxy(int targetPort, int64_t bytesPerSecond);
  ~ThrottlingProxy();
  ThrottlingProxy(const ThrottlingProxy&) = delete;
  ThrottlingProxy& operator=(const ThrottlingProxy&) = delete;

  // -1 when it could not listen.
  int port() const { return m_port; }
  void SetRate(int64_t bytesPerSecond) { m_rate = bytesPerSecond; }
  // Bytes relayed towards the server so far.
  int64_t upstreamBytes() const { return m_upstreamBytes; }

 private:
  void acceptLoop();
  void relay(int from, int to, bool upstream);
  // Waits until the limit lets the next bytes through; how many may go now (at most capacity).
  size_t allowance(size_t capacity);

  const int m_targetPort;
  std::atomic<int64_t> m_rate;
  std::atomic<int64_t> m_upstreamBytes{0};
  std::atomic<bool> m_stop{false};
  int m_listener = -1;
  int m_port = -1;
  std::mutex m_lock;
  std::vector<int> m_sockets;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
  // The token bucket of the limited direction (bytes), refilled from the clock.
  std::mutex m_bucketLock;
  double m_tokens = 0;
  int64_t m_lastRefillUs = 0;
};

}  // namespace publishtest
