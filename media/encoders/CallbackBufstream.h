#pragma once
// The program's output record for the H.264 library: one memory buffer whose every confirmed run
// of bytes goes at once to a chunk functor (see platform/vendor/Bufstream.h for the entry points).

#include <cstdint>
#include <string>

#include "media/encoders/tCallbackInfo.h"
#include "platform/vendor/Bufstream.h"

namespace ryxds {

using BufstreamErrorPrinter = void (*)(const char* text);

// The record's entry points are filled, the name copied (at most 2047 characters) and the
// buffer allocated; the functor (may be null) is cloned. Null when an allocation fails.
bufstream* CreateCallbackBufstream(const char* name, std::uint32_t bufferSize, BufstreamErrorPrinter errorPrinter,
                                   const ChunkFunctor* chunkFunctor, std::int32_t userValue);

// The name of part `number`: "%s%03d%s" below 1000 parts, one digit more per power of ten, up
// to "%s%010d%s".
std::string FormatPartName(const std::string& baseName, const std::string& extension, std::uint32_t number);

// Message ids of HandleMessage that callers outside the library send.
inline constexpr std::uint32_t kBufstreamSegmentStart = 0x1B8;
inline constexpr std::uint32_t kBufstreamByteTotal = 0xF0010;
inline constexpr std::uint32_t kBufstreamFlush = 0xF0020;
inline constexpr std::uint32_t kBufstreamNextPart = 0xF0040;
inline constexpr std::uint32_t kBufstreamIndexOn = 0xF1000;
inline constexpr std::uint32_t kBufstreamNoFixUp = 0xF8000;
inline constexpr std::uint32_t kBufstreamZeroWord = 0xF00001;
inline constexpr std::uint32_t kBufstreamName = 0xF00002;

}  // namespace ryxds
