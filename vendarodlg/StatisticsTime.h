#pragma once
// A statistics time as the status blocks and the usage reports write it: hours, minutes, seconds.
#include <cstdint>
#include <string>

// A negative time counts as 0.
std::u16string FormatStatisticsTime(int32_t milliseconds);
