#pragma once
// One run of coded bytes as the output hands it on, by value.

#include <cstdint>

#include "media/framework/Functor.h"

namespace ryxds {

struct tCallbackInfo {
  const std::uint8_t* data = nullptr;
  std::int32_t byteCount = 0;
  std::uint32_t segmentFlag = 0;  // 0 or 1
  std::int32_t userValue = 0;
};

using ChunkFunctor = quenmark::functor::Functor<void(tCallbackInfo)>;

}  // namespace ryxds
