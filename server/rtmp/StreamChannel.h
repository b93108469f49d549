#pragma once
// The chunk stream of a message of a net stream that names none: control types on 2, the others
// on six chunk streams per message stream id.
#include <cstdint>

namespace RTMP {

uint32_t StreamChannel(uint32_t type, uint32_t streamId);

} // namespace RTMP
