#pragma once
// One server as the output manager hands it to the connection manager.
#include <string>
#include <vector>

namespace publish {

struct ConnectionEntry {
  std::string url;
  std::string role;      // "Primary" or "Backup"
  std::string userInfo;  // for access modules; may be empty
  std::vector<std::string> streams;  // left empty: streams come with SetStreams
};

}  // namespace publish
