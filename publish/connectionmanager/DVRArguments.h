#pragma once
// The arguments of the server-side recording calls, as AMF0 bytes.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "publish/connectionmanager/DVRSettings.h"

namespace publish {

// The name up to its first "?": the server records the stream, not the publish query.
std::string StreamNameWithoutQuery(const std::string& name);

// One object: streamName, callTime, startRec, stopRec, maxLen, begOffset, endOffset, append,
// offline, in this order. now in seconds since 1970-01-01 UTC.
std::vector<uint8_t> BuildDVRSetStreamInfo(const std::string& name, const DVRSettings& settings, std::time_t now,
                                           bool appendOverride);

// The stream name as one AMF0 string.
std::vector<uint8_t> BuildDVRGetStreamInfo(const std::string& name);

}  // namespace publish
