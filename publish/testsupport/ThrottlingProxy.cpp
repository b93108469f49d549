/*
 * Puts a rate limit between a client and a server on the loopback. The accept thread pairs each
 * client with a new connection to the target port and starts two relay threads, one per direction.
 * Only the client-to-server relays draw on the token bucket, and they share one, so the limit
 * covers the sum of the connections. The threads watch m_stop between waits of at most 20 ms; the
 * destructor sets it, joins them and only then closes the paired sockets.
 */
#include "publish/testsupport/ThrottlingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "publish/testsupport/LoopbackSocket.h"

namespace publishtest {

namespace {

// Small buffers on the limited side: the sender's own queue, not the kernel's, must fill.
constexpr int kReceiveBuffer = 16384;
constexpr size_t kChunk = 16384;

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Loops because send may take only part of the bytes. The short poll lets a stop interrupt a peer
// that does not read, and MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE.
bool sendAll(int fd, const uint8_t* bytes, size_t n, const std::atomic<bool>& stop) {
  while (n > 0 && !stop) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    n -= size_t(sent);
  }
  return n == 0;
}

}  // namespace

ThrottlingProxy::ThrottlingProxy(int targetPort, int64_t bytesPerSecond)
    : m_targetPort(targetPort), m_rate(bytesPerSecond) {
  m_listener = ListenOnLoopback(8, &m_port, kReceiveBuffer);
  if (m_listener < 0) {
    m_port = -1;
    return;
  }
  m_acceptor = std::thread([this] { acceptLoop(); });
}

ThrottlingProxy::~ThrottlingProxy() {
  m_stop = true;
  // The acceptor goes first: it alone adds to m_threads and m_sockets, so after this join both can
  // be walked without m_lock.
  if (m_acceptor.joinable()) m_acceptor.join();
  for (std::thread& thread : m_threads) thread.join();
  for (int fd : m_sockets) close(fd);
  if (m_listener >= 0) close(m_listener);
}

void ThrottlingProxy::acceptLoop() {
  while (!m_stop) {
    pollfd p{m_listener, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) continue;
    const int server = connectTo(m_targetPort);
    if (server < 0) {
      close(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_sockets.insert(m_sockets.end(), {client, server});
    m_threads.emplace_back([this, client, server] { relay(client, server, true); });
    m_threads.emplace_back([this, client, server] { relay(server, client, false); });
  }
}

size_t ThrottlingProxy::allowance(size_t capacity) {
  while (!m_stop) {
    // Read again on each pass, so a SetRate call also reaches a relay that is already waiting
    // here.
    const int64_t rate = m_rate;
    if (rate <= 0) return capacity;
    {
      std::lock_guard<std::mutex> lock(m_bucketLock);
      const int64_t now = nowUs();
      // At most a tenth of a second's worth at once, so the link stays smooth.
      m_tokens = std::min(m_tokens + double(now - m_lastRefillUs) * double(rate) / 1e6, double(rate) / 10);
      // At 100000 bytes per second, 5 ms add 500 tokens and the bucket is cut to 10000, however
      // long the link was idle.
      m_lastRefillUs = now;
      if (m_tokens >= 1) {
        const size_t granted = std::min(capacity, size_t(m_tokens));
        m_tokens -= double(granted);
        return granted;
      }
    }
    // Sleeps with the bucket unlocked, so other relays can take or return tokens meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Reached only on a stop; relay takes the 0 as its end.
  return 0;
}

void ThrottlingProxy::relay(int from, int to, bool upstream) {
  uint8_t buffer[kChunk];
  while (!m_stop) {
    const size_t wanted = upstream ? allowance(sizeof buffer) : sizeof buffer;
    if (wanted == 0) break;
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) {
      // Tokens not used stay in the bucket.
      if (upstream && m_rate > 0) {
        std::lock_guard<std::mutex> lock(m_bucketLock);
        m_tokens += double(wanted);
      }
      continue;
    }
    const ssize_t got = recv(from, buffer, wanted, 0);
    if (got <= 0) break;
    if (upstream) {
      if (size_t(got) < wanted && m_rate > 0) {
        std::lock_guard<std::mutex> lock(m_bucketLock);
        // Granted 10000 but received 1460: 8540 tokens go back, so only bytes really read count
        // against the limit.
        m_tokens += double(wanted - size_t(got));
      }
      m_upstreamBytes += got;
    }
    if (!sendAll(to, buffer, size_t(got), m_stop)) break;
  }
  // Either side gone: both directions end.
  shutdown(from, SHUT_RDWR);
  // Shutdown, not close: the opposite relay may still be using both descriptors, and its next recv
  // returns without data and ends it.
  shutdown(to, SHUT_RDWR);
}

}  // namespace publishtest
