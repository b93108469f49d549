/*
 * Writes the bodies of a track's media information boxes. The track kind given to MediaInfoBox
 * picks both the media header and the capacity of the sample table; the body is then header, data
 * information and table, in that order.
 */
#include "media/filewriters/MediaInfoBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

namespace {

std::unique_ptr<FullBox> MakeMediaHeader(TrackKind kind) {
  if (kind == kVideoTrack) return std::make_unique<VideoMediaHeaderBox>();
  if (kind == kAudioTrack) return std::make_unique<SoundMediaHeaderBox>();
  // A kind that is neither video nor audio gets the header without fields.
  return std::make_unique<NullMediaHeaderBox>();
}

// Entries a track's "stsd" takes before the file must roll over.
uint32_t Capacity(TrackKind kind) { return kind == kVideoTrack ? 200 : 10; }

}  // namespace

uint64_t VideoMediaHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  // Graphics mode copy, colour black.
  return BoxFields(stream).U16(0).U16(0).U16(0).U16(0).Length();
}

uint64_t SoundMediaHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).U16(0).U16(0).Length();
}

uint64_t DataReferenceBox::WriteBody(Tolquin::IVWriteStream* stream) {
  // The count is a constant 1 because m_entry is the only reference.
  return BoxFields(stream).U32(1).Child(m_entry).Length();
}

MediaInfoBox::MediaInfoBox(TrackKind kind) : Box(Fourcc("minf")), m_header(MakeMediaHeader(kind)), m_table(Capacity(kind)) {}

uint64_t MediaInfoBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Child(*m_header).Child(m_data).Child(m_table).Length();
}

}  // namespace Tolquin_New
