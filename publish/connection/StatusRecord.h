#pragma once
// One status event as a connection keeps it until a waiter or the poll reads it.
#include <string>
#include <vector>

namespace publish {

struct StatusRecord {
  std::string code;
  std::string level;
  std::string description;
  std::string versionText;  // connect answers only
  std::string redirectUrl;  // connect rejections only
};

using StatusList = std::vector<StatusRecord>;

// The library hands null for texts a server did not send.
inline std::string TextOf(const char* text) { return text ? text : ""; }

}  // namespace publish
