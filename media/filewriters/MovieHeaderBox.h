#pragma once
// "mvhd": the movie's times, its millisecond timescale and its duration, which is rewritten in
// place as the fragments grow.
#include "media/filewriters/Box.h"

namespace Tolquin_New {

class MovieHeaderBox final : public FullBox {
 public:
  explicit MovieHeaderBox(uint32_t creationTime) : FullBox(Fourcc("mvhd"), 0, 0), m_time(creationTime) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

  // Takes a track duration (ms); a longer one becomes the movie's, rewritten in place.
  void UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration);
  uint32_t Duration() const { return m_duration; }

 private:
  uint32_t m_time;
  uint32_t m_duration = 0;
};

}  // namespace Tolquin_New
