#pragma once
// Copies the output manager keeps for a channel: its latest codec configuration packets and its
// first data message ("@setDataFrame" with the stream's onMetaData).
#include <cstdint>
#include <string>
#include <vector>

#include "flvmuxlib/tPacket.h"

namespace publish {

struct StoredPacket {
  StoredPacket() = default;
  explicit StoredPacket(const RyxFlvSDK::tPacket& packet)
      : kind(packet.kind),
        codec(packet.codec),
        bytes(packet.data, packet.data + (packet.size > 0 ? packet.size : 0)),
        timestamp(packet.timestamp) {}

  int32_t kind = 0;
  int32_t codec = 0;
  std::vector<uint8_t> bytes;
  uint32_t timestamp = 0;
};

struct DataMessage {
  std::string name;
  std::vector<uint8_t> bytes;
};

}  // namespace publish
