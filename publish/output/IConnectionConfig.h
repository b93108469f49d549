#pragma once
// The output manager's face for servers, connections, DVR settings, states and statistics, as
// the window, the console, the engine and auto-adjust use it.
#include <string>
#include <vector>

#include "platform/com/Unknown.h"
#include "publish/connectionmanager/ConnectionStatistics.h"
#include "publish/connectionmanager/DVRSettings.h"
#include "publish/connectionmanager/ReconnectPolicy.h"
#include "publish/output/ServerEntry.h"
#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"

namespace publish {

// AddRef and Release do not count: the object lives as long as its owner.
struct IConnectionConfig : IUnknown {
  virtual void SetReconnectPolicy(ReconnectPolicy policy) = 0;
  virtual void SetServers(const std::vector<ServerEntry>& servers) = 0;
  virtual void ClearServers() = 0;
  virtual bool ConnectServer(const std::string& url) = 0;
  virtual bool DisconnectServer(const std::string& url) = 0;
  virtual bool ConnectServers() = 0;
  virtual bool DisconnectServers() = 0;
  virtual void SetDVRSettings(DVRSettings settings) = 0;
  virtual void SetAutoAdjust(bool on) = 0;
  // 0 not connected, 1 connected, 2 reconnecting.
  virtual int32_t GetServerState(const std::string& url) = 0;
  // 0 published, 1 not.
  virtual int32_t GetStreamState(const std::string& url, const std::string& name) = 0;
  virtual rtmpclient::INetConnection* GetNetConnection(const std::string& url) = 0;
  // The pointer is only safe on the thread that opens and closes the streams.
  virtual rtmpclient::INetStream* GetNetStream(const std::string& url, const std::string& name) = 0;
  // Sets a stream's frame dropping while its owner keeps it open; false when it is not open.
  virtual bool SetFrameDrop(const std::string& url, const std::string& name, int32_t mode, int32_t parameter) = 0;
  virtual void GetStatistics(StatisticsTable& table) = 0;

 protected:
  ~IConnectionConfig() = default;
};

}  // namespace publish

LV_DECLARE_UUID(publish::IConnectionConfig, "{E2C74FB7-DDD3-4A2E-A4D5-06ACFABEDB32}");
