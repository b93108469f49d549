/*
 * Writes out a movie fragment's box tree and computes where a run's last duration lies in the
 * file. Runs and samples collect in memory first; a WriteBody then sends its fields and children
 * through BoxFields and returns their byte count.
 */
#include "media/filewriters/MovieFragmentBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

uint64_t MovieFragmentHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).U32(m_sequence).Length();
}

uint64_t TrackFragmentHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).U32(TrackId(m_kind)).U64(m_baseOffset).U32(m_index).Length();
}

uint64_t TrackRunBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  // The data offset goes out whatever m_runFlags says, so the flags need kDataOffset for the box
  // to parse.
  fields.U32(uint32_t(m_samples.size())).U32(m_dataOffset);
  for (const Sample& sample : m_samples) {
    if (m_runFlags & kDuration) fields.U32(sample.duration);
    if (m_runFlags & kSize) fields.U32(sample.size);
    if (m_runFlags & kFlags) fields.U32(sample.flags);
    if (m_runFlags & kCompositionOffset) fields.U32(sample.compositionOffset);
  }
  return fields.Length();
}

// Skips the header, the sample count and data offset (8 bytes), then every sample but the last.
// With kDuration and kSize set, three samples give 8 + 2 * 8 = 24 bytes past the header. The run
// must hold a sample, or size() - 1 wraps, and must have kDuration set.
uint64_t TrackRunBox::LastDurationPosition() {
  uint32_t perSample = 0;
  for (uint32_t field : {kDuration, kSize, kFlags, kCompositionOffset})
    if (m_runFlags & field) perSample += 4;
  return Position() + GetHeaderSize() + 8 + uint64_t(m_samples.size() - 1) * perSample;
}

uint64_t TrackFragmentBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  fields.Child(m_header);
  for (auto& run : m_runs) fields.Child(*run);
  return fields.Length();
}

// The two header values count only on the first call for a kind; later calls return the existing
// box unchanged.
TrackFragmentBox& MovieFragmentBox::Fragment(TrackKind kind, uint64_t baseOffset, uint32_t descriptionIndex) {
  if (!m_fragments[kind]) m_fragments[kind] = std::make_unique<TrackFragmentBox>(kind, baseOffset, descriptionIndex);
  return *m_fragments[kind];
}

uint64_t MovieFragmentBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  fields.Child(m_header);
  for (auto& fragment : m_fragments)
    if (fragment) fields.Child(*fragment);
  return fields.Length();
}

}  // namespace Tolquin_New
