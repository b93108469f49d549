#pragma once
// The connection manager's record of one configured server and its streams.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "publish/connection/CConnection.h"
#include "publish/connection/CConnectionSink.h"

namespace publish {

struct StreamRecord {
  enum State { kPublished = 1, kConfigured = 2, kUnpublished = 3 };

  std::string name;  // may carry "?" and a query
  int32_t state = kConfigured;
  int32_t keyframeFrequency = 0;
  int32_t totalDatarate = 0;
};

// A connection with the sink that logs its events; the sink outlives the connection.
struct HeldConnection {
  // Declared in this order so that the connection goes first.
  std::unique_ptr<CConnectionSink> sink;
  std::unique_ptr<CConnection> connection;
};

struct ServerRecord {
  std::shared_ptr<HeldConnection> held;  // null while not connected
  bool reconnectPending = false;
  int32_t attemptCount = 0;
  std::string url;
  std::string role;
  std::string userInfo;
  std::vector<StreamRecord> streams;

  CConnection* connection() const { return held ? held->connection.get() : nullptr; }
};

}  // namespace publish
