/*
 * Writes the track defaults a fragmented file needs, trading reserve for entries. Activate marks a
 * track and shrinks the skip by one entry, so the total length holds.
 */
#include "media/filewriters/MovieExtendsBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

namespace {
// A 12-byte full box header and five 4-byte fields.
constexpr uint64_t kTrexSize = 32;
}  // namespace

uint64_t TrackExtendsBox::WriteBody(Tolquin::IVWriteStream* stream) {
  // Default description index, duration, size and flags.
  return BoxFields(stream).U32(TrackId(m_kind)).U32(1).U32(1).U32(1).U32(1).Length();
}

MovieExtendsBox::MovieExtendsBox()
    : Box(Fourcc("mvex")),
      m_extends{TrackExtendsBox(kVideoTrack), TrackExtendsBox(kAudioTrack), TrackExtendsBox(kDataTrack)},
      m_skip(kTrackKinds * kTrexSize) {}

void MovieExtendsBox::Activate(TrackKind kind) {
  // A second pass would take another 32 bytes from the reserve.
  if (m_active[kind]) return;
  m_active[kind] = true;
  // One active track: 32 + 8 + 64 is 104, as is 8 + 96 with none.
  m_skip.SetPayload(m_skip.Payload() - kTrexSize);
}

uint64_t MovieExtendsBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  for (int kind = 0; kind < kTrackKinds; ++kind)
    if (m_active[kind]) fields.Child(m_extends[kind]);
  return fields.Child(m_skip).Length();
}

}  // namespace Tolquin_New
