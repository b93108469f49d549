#pragma once
// One publishing connection to one server URL, in a blocking style: each operation returns
// once the server has answered or its wait has run out.
#include <cstdint>
#include <string>

#include "publish/connection/StatusRecord.h"
#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"

namespace publish {

class IConnection {
 public:
  enum ConnectResult { kConnected = 0, kFailed = 1, kRejected = 2, kRefusedByAccessModule = 3 };

  virtual ~IConnection() = default;
  // arguments and length go to the library's connect unchanged; userInfo may be null.
  virtual int32_t Connect(const char* url, const uint8_t* arguments, uint32_t length, const char* userInfo) = 0;
  virtual bool Disconnect() = 0;
  virtual bool Publish(const char* name, const char* type, int32_t keyframeFrequency, int32_t totalDatarate) = 0;
  // True when the server confirmed it.
  virtual bool Unpublish(const char* name) = 0;
  // set: DVRSetStreamInfo, else DVRGetStreamInfo (its answer is logged). True when issued.
  virtual bool CallDVR(const uint8_t* begin, const uint8_t* end, bool set) = 0;
  // 1 connected, 0 not.
  virtual int32_t GetState() = 0;
  // 0 published, 1 not.
  virtual int32_t GetStreamState(const char* name) = 0;
  virtual double GetServerVersion() = 0;
  virtual std::string& GetServerVersionText(std::string& text) = 0;
  virtual StatusList& GetStatusEvents(StatusList& list) = 0;
  virtual void SetStatusEvents(const StatusList& list) = 0;
  virtual StatusList& GetStreamEvents(StatusList& list, const char* name) = 0;
  virtual void SetStreamEvents(const char* name, const StatusList& list) = 0;
  virtual rtmpclient::INetConnection* GetNetConnection() = 0;
  virtual rtmpclient::INetStream* GetNetStream(const char* name) = 0;
};

}  // namespace publish
