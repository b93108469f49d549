#pragma once
// One configured server with the streams to publish on it.
#include <cstdint>
#include <string>
#include <vector>

namespace publish {

struct StreamEntry {
  std::string name;  // may carry a query after "?"
  int32_t channel = 0;
  int32_t keyframeFrequency = 0;  // appended to the publish name with the data rate
  int32_t totalDatarate = 0;
};

struct ServerEntry {
  std::string url;
  std::string role;      // "Primary" or "Backup"
  std::string userInfo;  // for access modules; may be empty
  std::vector<StreamEntry> streams;  // empty in the window's server list
};

}  // namespace publish
