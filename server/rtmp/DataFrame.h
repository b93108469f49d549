#pragma once
// Encoders send their metadata as "@setDataFrame", "onMetaData", ...; players and FLV files
// take it without the first string.
#include "PPacket.h"

namespace RTMP {

bool HasSetDataFrame(const PPacket& packet);
// Drops the leading "@setDataFrame" string; false when the packet has none.
bool StripSetDataFrame(PPacket& packet);

} // namespace RTMP
