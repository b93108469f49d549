#pragma once
// The engine under one RTMP connection: the transport, the chunk reader and writer, and the two
// threads that move bytes with blocking I/O. The send thread connects (with the port fall-backs
// of "rtmp:" without a port), runs the handshake and paces the upstream to the server's peer
// bandwidth; the receive thread parses, answers pings and delivers to the owner.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/rtmpclient/TCChunkWriter.h"
#include "publish/rtmpclient/TCEvent.h"
#include "publish/rtmpclient/TCHttpTunnel.h"
#include "publish/rtmpclient/TCProtocolOwner.h"
#include "publish/rtmpclient/TCSocket.h"
#include "publish/rtmpclient/TCThread.h"
#include "publish/rtmpclient/TCTunnelOwner.h"

namespace rtmpclient {

class TCProtocol : public TCTunnelOwner {
 public:
  enum Kind { kTcp = 1, kHttpTunnel = 3, kHttpTunnelSecure = 4 };
  // The kind a URL is connected over, chosen by its scheme.
  static int KindOfUrl(const char* url);
  static constexpr int kDefaultPort = -1;
  static constexpr int32_t kMinBufferSize = 4096;
  static constexpr int32_t kMaxBufferSize = 262144;

  explicit TCProtocol(TCProtocolOwner& owner);
  ~TCProtocol() override;
  TCProtocol(const TCProtocol&) = delete;
  TCProtocol& operator=(const TCProtocol&) = delete;

  // Starts the send thread, which opens the transport; port -1 is the kind's default.
  int Connect(const char* host, int port, int kind);
  // Ends the connection; with wait, a receive on the tunnel is waited for.
  void Close(bool wait);
  // The send thread has ended (and, with both, the receive thread too).
  bool IsStopped(bool both);
  // The mean of the last ten upstream rate samples (bytes per second), 0 without any.
  int32_t GetAverageUpstreamRate();
  int32_t GetSendBufferSize();
  int32_t GetSocketSendBufferSize() { return m_socket.sendBufferSize(); }
  // Holds off the receive thread's delivery; false again resumes it.
  void SuspendReceive(bool suspended);

  TCChunkWriter& writer() { return m_writer; }
  // New data to send: wakes the send thread.
  void Wake() override { m_wake.set(); }
  // The tunnel asks for an "/idle" request, which the send thread makes.
  void RequestIdlePoll() override;
  // A change of the socket's send buffer or of the own send buffer, applied by the send loop.
  void RequestBufferSize(bool socketBuffer, int32_t size);

 private:
  static void sendThreadMain(void* self);
  static void receiveThreadMain(void* self);
  static uint32_t readReceived(void* self, uint8_t* destination, uint32_t count, bool* more);
  static uint32_t writeSend(void* self, const uint8_t* bytes, uint32_t count);
  static void onChunkEvent(void* self, TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra);

  bool stopped();
  void setStopped();
  bool OpenTransport(const std::string& host, int port, int kind);
  void sendLoop();
  bool Flush();
  void applyBufferSizeChange();
  void takeRateSample(uint32_t now, uint32_t bytes);
  void ParseReceived();
  void handleUserControl(const uint8_t* data, uint32_t size);

  int Receive(uint8_t* buffer, int length);

  std::mutex m_idleLock;  // A
  bool m_idleRequested = false;
  TCProtocolOwner& m_owner;
  TCSocket m_socket;
  TCHttpTunnel m_tunnel{*this};
  std::atomic<bool> m_tunnelMode{false};
  TCChunkReader m_reader;
  TCChunkWriter m_writer;
  TCThread m_receiveThread;
  TCThread m_sendThread;
  TCEvent m_wake;

  std::mutex m_stopLock;  // B
  bool m_stopped = true;

  std::vector<uint8_t> m_receiveBuffer = std::vector<uint8_t>(4096);
  uint32_t m_readPosition = 0;
  uint32_t m_received = 0;
  std::vector<uint8_t> m_sendBuffer = std::vector<uint8_t>(8192);
  uint32_t m_fill = 0;
  uint32_t m_lastFlushTime = 0;
  uint32_t m_sendLimit = 4096;
  std::atomic<int32_t> m_bufferSize{4096};  // read by callers while the send loop changes it

  std::mutex m_rateLock;  // C
  uint32_t m_lastSampleTime = 0;
  uint32_t m_bytesSinceSample = 0;
  int32_t m_rates[10] = {};
  bool m_rateValid[10] = {};
  int m_rateIndex = 0;

  std::mutex m_receiveLock;  // D
  bool m_receiveSuspended = false;

  std::mutex m_changeLock;
  bool m_changePending = false;
  bool m_changeSocket = false;
  int32_t m_changeSize = 0;

  std::string m_host;
  int m_port = 0;
  int m_kind = kTcp;
};

}  // namespace rtmpclient
