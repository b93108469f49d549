#pragma once
// The onMetaData description of every output: its entries go into the output's multiplexer, and
// a whole AMF0 "onMetaData" message is stored with the output manager as the channel's
// "@setDataFrame" message for its RTMP streams.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "platform/dshow/FilterInterfaces.h"
#include "publish/output/COutputManager.h"

namespace VDCore {

class VendaroCore;

// One property of the message: a text or a number.
struct MetadataProperty {
  std::string name;
  bool isNumber = false;
  std::string text;
  double number = 0;
};

// The "onMetaData" message of output index with "creationdate" from `now`, entries in their
// order. A user key longer than a property name can be (65535 bytes) is left out with a file-log
// line.
std::vector<uint8_t> MakeMetadataMessage(VendaroCore& core, const CaptureSettings& config, int index,
                                         std::time_t now);

class StreamMetadata {
 public:
  StreamMetadata(IFilterGraph* graph, const CaptureSettings& config);

  // 0, or E_FAIL when a multiplexer or its metadata interface is missing; the entries the
  // multiplexer refuses (its reserved names) are left to it.
  HRESULT SendMetadataToMux();
  // 0, or E_FAIL when a multiplexer is missing. A channel keeps its first message.
  HRESULT StoreMetadataMessage(VendaroCore& core, publish::COutputManager& output);
  // Every multiplexer's record to its output channel (not copied: the channel's file adapter
  // reads it when it writes the file's metadata). E_FAIL when a multiplexer is missing.
  HRESULT PassMuxMetadataToChannels(publish::COutputManager& output);

 private:
  IFilterGraph* const m_graph;
  const CaptureSettings& m_Config;
};

}  // namespace VDCore
