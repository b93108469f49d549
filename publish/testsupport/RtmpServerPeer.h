#pragma once
// RTMP servers for the client's peer tests, each in a folder of its own on a free loopback port:
// nginx with its RTMP module (one process, recording every stream) and the project's QRZCore
// program, run as a program.
#include <string>

#include "publish/testsupport/PeerProcess.h"

namespace publishtest {

class RtmpServerPeer {
 public:
  enum class Kind { kNginx, kQrzCore };

  // nginx: ackWindow > 0 sets its acknowledgement window, which it also sends as the peer
  // bandwidth (0 keeps nginx's default of 5000000 bytes). port 0 picks a free loopback port.
  explicit RtmpServerPeer(Kind kind, int ackWindow = 0, int port = 0);
  ~RtmpServerPeer();
  RtmpServerPeer(const RtmpServerPeer&) = delete;
  RtmpServerPeer& operator=(const RtmpServerPeer&) = delete;

  // nginx only: its configuration refuses every publisher ("deny publish all").
  void setDenyPublish(bool deny) { m_denyPublish = deny; }
  // Starts the server and waits until it accepts connections; again after stop, in a new folder,
  // on the same port unless the port was picked and another test took it.
  bool start();
  void stop();
  Kind kind() const { return m_kind; }
  const char* name() const { return m_kind == Kind::kNginx ? "nginx" : "QRZCore"; }
  int port() const { return m_port; }
  // The file the server records a published stream to.
  std::string recordingPath(const std::string& stream) const;
  // nginx records every live stream; QRZCore records, instead of playing live, a stream whose
  // publish name carries "?mode=1".
  bool recordsLiveStreams() const { return m_kind == Kind::kNginx; }
  std::string recordingPublishName(const std::string& stream) const;
  std::string log() const;

 private:
  bool startOnce();

  Kind m_kind;
  int m_ackWindow;
  bool m_portPicked;
  bool m_denyPublish = false;
  std::string m_folder;
  int m_port = -1;
  PeerProcess m_process;
};

}  // namespace publishtest
