/*
 * Writes the movie header and later patches its duration without writing the whole box again.
 */
#include "media/filewriters/MovieHeaderBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

namespace {
constexpr uint32_t kTimescale = 1000;
constexpr uint64_t kTimescaleOffset = 20;  // after the header and the two times
}  // namespace

uint64_t MovieHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream)
      .U32(m_time)
      .U32(m_time)
      .U32(kTimescale)
      .U32(m_duration)
      .U32(0x00010000)
      .U16(0x0100)
      .Zeros(10)
      .UnityMatrix()
      .Zeros(24)
      .U32(4)
      .Length();
}

void MovieHeaderBox::UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration) {
  // The movie lasts as long as its longest track, so a shorter one must not pull the duration
  // back.
  if (duration <= m_duration) return;
  m_duration = duration;
  // The rewrite starts at the timescale: 12 header bytes plus two 4-byte times make 20, and the
  // duration follows directly.
  RewriteField(stream, kTimescaleOffset, [this](Tolquin::IVWriteStream* s) { BoxFields(s).U32(kTimescale).U32(m_duration); });
}

}  // namespace Tolquin_New
