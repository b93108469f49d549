#pragma once
// Positional reads of incoming commands, without building values: each either consumes the
// value it expects or leaves the buffer as it was, so the caller can try the next reading.
#include <cstdint>

#include "publish/rtmpclient/AmfBuffer.h"
#include "publish/rtmpclient/PyrelString.h"

namespace rtmpclient {

// A string (marker 2) or long string (marker 12).
bool readStringValue(AmfBuffer& buffer, PyrelString& out);
// A number (marker 0), truncated toward zero.
bool readNumberValue(AmfBuffer& buffer, uint32_t& out);
// Moves past one value of any kind; returns its marker, or 9 at the end or after an overrun.
int skipValue(AmfBuffer& buffer);

}  // namespace rtmpclient
