#pragma once
#include <cstdint>

namespace rtmpclient {

// Milliseconds of the performance counter, low 31 bits: every protocol time of the client.
uint32_t MillisecondClock();

}  // namespace rtmpclient
