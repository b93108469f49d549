/*
 * Writes the sample table and manages the space for sample descriptions. Each accepted entry takes
 * its own size off the skip that follows the entries, so the boxes after "stsd" keep their place
 * in the file.
 */
#include "media/filewriters/SampleTableBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

// Both limits, capacity and remaining room, are checked before anything changes, so a refusal
// leaves the box as it was; the refused entry is destroyed with the argument. A first video entry
// of 1126 bytes shrinks the skip from 225200 to 224074.
bool SampleDescriptionBox::AddEntry(std::unique_ptr<SampleDescTypeBox> entry) {
  const uint64_t size = entry->Write(nullptr);
  if (IsFull() || size > m_skip.Payload()) return false;
  m_skip.SetPayload(m_skip.Payload() - size);
  m_entries.push_back(std::move(entry));
  return true;
}

uint64_t SampleDescriptionBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  // The skip is a child too but is not counted as an entry.
  fields.U32(EntryCount());
  for (auto& entry : m_entries) fields.Child(*entry);
  return fields.Child(m_skip).Length();
}

uint64_t TimeToSampleBox::WriteBody(Tolquin::IVWriteStream* stream) { return BoxFields(stream).U32(0).Length(); }

uint64_t SampleToChunkBox::WriteBody(Tolquin::IVWriteStream* stream) { return BoxFields(stream).U32(0).Length(); }

uint64_t ChunkLargeOffsetBox::WriteBody(Tolquin::IVWriteStream* stream) { return BoxFields(stream).U32(0).Length(); }

uint64_t SampleSizeBox::WriteBody(Tolquin::IVWriteStream* stream) { return BoxFields(stream).U32(0).U32(0).Length(); }

uint64_t SampleTableBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Child(m_descriptions).Child(m_times).Child(m_chunks).Child(m_sizes).Child(m_offsets).Length();
}

}  // namespace Tolquin_New
