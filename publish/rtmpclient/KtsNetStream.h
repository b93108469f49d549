#pragma once
// A message stream handed out by a connection: it asks for its stream id with "createStream",
// holds commands given before the answer, publishes or plays, and reports to its sink.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "publish/rtmpclient/AmfValue.h"
#include "publish/rtmpclient/INetStream.h"
#include "publish/rtmpclient/TCMessage.h"
#include "publish/rtmpclient/TCStreamCore.h"

namespace rtmpclient {

class KtsNetConnection;

class KtsNetStream : public INetStream {
 public:
  KtsNetStream(KtsNetConnection& connection, INetStreamSink* sink);
  ~KtsNetStream() override;

  // IAutoAdjust
  double GetBufferLength(int32_t* bytes) override;
  int32_t GetDroppedFrames() override;
  int32_t GetBufferGrowth() override;
  void SetFrameDrop(int32_t mode, int32_t parameter) override;
  void GetUpstreamRate(int32_t* bytesPerSecond) override;
  // INetStream
  void close() override;
  int publish(const char* name, const char* type) override;
  int unpublish() override;
  int play(const char* name, double start, double duration, bool first, bool second) override;
  bool seek(double position) override;
  bool pause(bool pause) override;
  void receive(uint8_t type, bool on) override;
  bool send(const char* handler, const uint8_t* bytes, uint32_t length, uint32_t timestamp) override;
  bool writeMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) override;
  int32_t getQueuedCount() override;

  // The "createStream" answer (receive thread).
  void onCreated(const uint8_t* bytes, uint32_t length);
  void onCreateFailed(const char* code, const char* level, const char* description);

  INetStreamSink* sink() const { return m_sink; }
  int32_t streamId() const { return m_streamId; }
  bool receivesAudio() const { return m_receiveAudio; }
  bool receivesVideo() const { return m_receiveVideo; }
  bool receivesData() const { return m_receiveData; }
  TCStreamCore& core() { return *m_core; }

 private:
  enum PendingKind { kPlay, kPublish };

  // A command of this stream: name, transaction id 0, null, then the arguments.
  TCMessage* build(const char* name, const std::vector<AmfValue>& arguments);
  // Sent now with a stream id, else kept for the answer.
  int start(TCMessage* message, PendingKind kind);

  KtsNetConnection& m_connection;
  INetStreamSink* m_sink;
  std::unique_ptr<TCStreamCore> m_core;
  std::recursive_mutex m_lock;
  int32_t m_streamId = -1;
  std::vector<TCMessage*> m_pending;
  PendingKind m_pendingKind = kPlay;
  uint32_t m_createTransaction = 0;
  std::atomic<bool> m_receiveAudio{true};
  std::atomic<bool> m_receiveVideo{true};
  std::atomic<bool> m_receiveData{true};
};

}  // namespace rtmpclient
