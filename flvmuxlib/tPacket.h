#pragma once
// One FLV tag body from the multiplexer to its output handler (and on to the archive writers).
#include <cstdint>

#include "media/framework/Functor.h"

namespace RyxFlvSDK {

struct tPacket {
  enum Kind : int32_t { kAudio = 1, kVideo = 2, kScript = 3, kFinalMetadata = 4, kPlaceholder = 6 };

  int32_t kind;
  // Video 1 H.264, 2 other; audio 5 AAC, 4 MP3, 3 one Nellymoser sample, 0 gathered Nellymoser
  // samples, 1 PCM; script data 1 in an H.264 stream, else 2; placeholder 0.
  int32_t codec;
  // A native pointer (64 bits here, where the other four fields are 32): the body bytes, without
  // the FLV tag header, owned by the multiplexer and valid only during the handler call.
  const uint8_t* data;
  int32_t size;
  uint32_t timestamp;  // milliseconds
};

}  // namespace RyxFlvSDK

namespace RyxFlvMux {

// The output handler; its result is ignored.
using PacketHandler = quenmark::functor::Functor<long(RyxFlvSDK::tPacket&)>;
// The timecode intake: (time in 100 ns on the video sample clock, terminated text).
using TimecodeHandler = quenmark::functor::Functor<long(int64_t, const char*)>;

}  // namespace RyxFlvMux
