#pragma once
// The connection behind INetConnection: the connect command, calls with their transaction ids,
// the streams, and the incoming dispatch the session hands it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/KtsSharedObject.h"
#include "publish/rtmpclient/MessageHandler.h"
#include "publish/rtmpclient/TCSession.h"

namespace rtmpclient {

class KtsNetStream;

// An extra property of the connect command object.
struct ConnectParameter {
  std::string name;
  std::string value;
};

class KtsNetConnection : public INetConnection, public MessageHandler {
 public:
  explicit KtsNetConnection(INetConnectionSink& sink);
  ~KtsNetConnection() override;

  bool call(const char* method, const uint8_t* arguments, uint32_t length, OnResultHandler* handler) override;
  bool close() override;
  bool connect(const char* url, const uint8_t* arguments, uint32_t length) override;
  void setBufferSize(int32_t size, int32_t which) override;
  int32_t getBufferSize(int32_t which) override;
  bool setConnectParameter(const char* name, const char* value) override;
  bool getUrl(char* buffer, int32_t* size) override;
  void setAudioCodecs(int32_t codecs) override;
  void setVideoCodecs(int32_t codecs) override;
  bool isConnected() override;
  INetStream* createStream(INetStreamSink* sink) override;
  bool deleteStream(INetStream* stream) override;
  ISharedObject* getSharedObject(const char* name, int32_t persistence, ISharedObjectSink* sink) override;
  void releaseSharedObject(ISharedObject* object) override;

  // For the streams.
  uint32_t callAndGetId(const char* method, const uint8_t* arguments, uint32_t length, OnResultHandler* handler);
  void setStreamId(KtsNetStream* stream, int32_t id);
  // Destroys the pending call's handler and forgets it.
  void cancelCall(uint32_t id);
  // Forgets the pending call; its handler is the caller's to end.
  void forgetCall(uint32_t id);
  TCSession& session() { return *m_session; }

  // From the session (receive thread).
  void onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                       uint32_t length) override;
  void onStatus(const char* code, const char* level, const char* description, const char* detail,
                const char* redirect) override;
  void onCommand(const char* name, uint32_t transactionId, const uint8_t* bytes, uint32_t length) override;
  void onResult(uint32_t transactionId, const uint8_t* bytes, uint32_t length) override;
  void onError(uint32_t transactionId, const uint8_t* bytes, uint32_t length) override;
  void onUserControl(uint32_t, uint16_t) override {}

 private:
  void destroyStreams();
  // Keys of the streams map: a stream is filed under its address until its id is known.
  static int64_t addressKey(const KtsNetStream* stream);

  std::unique_ptr<TCSession> m_session;
  uint32_t m_lastTransactionId = 1;
  std::string m_url;
  bool m_hasUrl = false;
  std::map<int64_t, KtsNetStream*> m_streams;
  std::map<ISharedObject*, std::unique_ptr<KtsSharedObject>> m_sharedObjects;
  std::map<uint32_t, OnResultHandler*> m_pendingCalls;
  int32_t m_audioCodecs = 0;
  int32_t m_videoCodecs = 0;
  std::vector<ConnectParameter> m_parameters;  // newest first
  std::recursive_mutex m_lock;
  std::mutex m_transactionLock;
  INetConnectionSink& m_sink;
};

}  // namespace rtmpclient
