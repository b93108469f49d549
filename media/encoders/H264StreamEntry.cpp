/*
 * Matches coded H.264 chunks to queued output samples, writes frames as FLV AVC packets and works
 * out their composition times before delivery. Queue adds a record, Fill writes the oldest
 * unfilled one and classifies the frame held before it, and Collect takes completed records from
 * the front. The records live in m_pending; m_held and m_reorder just point into it. Chunks arrive
 * in coding order while records keep input order, so a record's start serves as the decode time of
 * the frame it receives.
 */
#include "media/encoders/H264StreamEntry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>


namespace ryxds {

namespace {

void WriteBigEndian32(BYTE* at, std::uint32_t value) {
  at[0] = static_cast<BYTE>(value >> 24);
  at[1] = static_cast<BYTE>(value >> 16);
  at[2] = static_cast<BYTE>(value >> 8);
  at[3] = static_cast<BYTE>(value);
}

}  // namespace

H264StreamEntry::~H264StreamEntry() { Close(); }

void H264StreamEntry::Queue(IMediaSample* sample, REFERENCE_TIME start, LONGLONG submitted) {
  Record record;
  record.sample = sample;
  record.start = start;
  record.submitted = submitted;
  // A std::list keeps its nodes in place, so the pointers in m_held and m_reorder survive
  // additions at the back and removals at the front.
  m_pending.push_back(std::move(record));
}

bool H264StreamEntry::Fill(const std::uint8_t* chunk, std::int32_t length, bool configuration, LONGLONG now,
                           LONGLONG frequency) {
  if (!chunk || length <= 0) return false;
  const auto unfilled = std::find_if(m_pending.begin(), m_pending.end(), [](const Record& r) { return !r.filled; });
  if (unfilled == m_pending.end()) return false;
  Record& record = *unfilled;
  BYTE* body = nullptr;
  record.sample->GetPointer(&body);
  const LONG room = record.sample->GetSize();
  record.filled = true;
  // In seconds: 30000 ticks at 10000000 per second give 0.003.
  record.taken = frequency > 0 ? static_cast<double>(now - record.submitted) / static_cast<double>(frequency) : 0.0;
  if (configuration) {
    const LONG size = std::min<LONG>(length, room);
    std::memcpy(body, chunk, static_cast<std::size_t>(size));
    record.sample->SetActualDataLength(size);
    record.sample->SetSyncPoint(TRUE);
    Complete(record);
    return true;
  }
  // The chunk's own prefix reads as the length of its unit.
  record.sliceClass = ClassifySlices(chunk, static_cast<std::size_t>(length));
  // The packet is 4 bytes longer than the chunk: 104 bytes become a type byte, 3 time bytes, a
  // length of 100 in 4 bytes and the 100-byte unit, 108 in all.
  if (length + 4 <= room) {
    body[0] = 1;
    body[1] = body[2] = body[3] = 0;
    WriteBigEndian32(body + 4, static_cast<std::uint32_t>(length - 4));
    std::memcpy(body + 8, chunk + 4, static_cast<std::size_t>(length - 4));
    record.sample->SetActualDataLength(length + 4);
    record.sample->SetSyncPoint(length > 4 && (chunk[4] & 0x1F) == 5);
  } else {
    // Larger than the output buffer: it goes out empty, in its place and order.
    record.sample->SetActualDataLength(0);
    // The empty record is still classified below, because its start counts in the times of its
    // neighbours.
    record.sample->SetSyncPoint(FALSE);
  }
  Record* old = std::exchange(m_held, &record);
  if (old) Classify(*old);
  return true;
}

double H264StreamEntry::Milliseconds(const Record& record) {
  // From 100 ns units. Times are truncated before they are subtracted, so steps of 333333 give 0,
  // 33, 66, 99, 133 and the error does not add up.
  return std::trunc(static_cast<double>(record.start) / 10000.0);
}

void H264StreamEntry::WriteCompositionTime(Record& record, double milliseconds) {
  BYTE* body = nullptr;
  record.sample->GetPointer(&body);
  if (record.sample->GetActualDataLength() < 4) return;
  // The low 24 bits keep the two's complement form: 40 is written as 00 00 28, -1 as FF FF FF.
  const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(milliseconds)));
  body[1] = static_cast<BYTE>(value >> 16);
  body[2] = static_cast<BYTE>(value >> 8);
  body[3] = static_cast<BYTE>(value);
}

void H264StreamEntry::Complete(Record& record) {
  record.complete = true;
  ++m_ready;
  // IDR frames, unknown units and the configuration were not put in the queue, so finding nothing
  // here is normal.
  const auto queued = std::find(m_reorder.begin(), m_reorder.end(), &record);
  if (queued != m_reorder.end()) m_reorder.erase(queued);
}

void H264StreamEntry::CompleteBFrames() {
  for (int i = 0; i < m_bCount && !m_reorder.empty(); ++i) {
    Record& b = *m_reorder.front();
    m_lastMilliseconds = Milliseconds(b);
    Complete(b);
  }
}

void H264StreamEntry::Release(const Record& next) {
  Record& reference = *m_reorder.front();
  // With the reference at 40 ms, B frames at 80 and 120 and the next reference at 160, the time
  // written is 120.
  WriteCompositionTime(reference, Milliseconds(next) - Milliseconds(reference));
  m_lastMilliseconds = Milliseconds(reference);
  Complete(reference);
  CompleteBFrames();
}

void H264StreamEntry::Classify(Record& old) {
  switch (old.sliceClass) {
    case H264SliceClass::kBidirectional:
      m_reorder.push_back(&old);
      ++m_bCount;
      return;
    case H264SliceClass::kReference:
      if (m_referenceWaiting)
        Release(old);
      else
        CompleteBFrames();
      // Queued after the earlier frames have left, so that the waiting reference is at the front,
      // where Release expects it.
      m_reorder.push_back(&old);
      m_referenceWaiting = true;
      m_bCount = 0;
      return;
    case H264SliceClass::kIdr:
      if (m_referenceWaiting && m_bCount > 0) {
        Release(old);
      } else if (m_referenceWaiting) {
        // No B frames in between: the reference is shown one frame step late, 40 for a frame at
        // 160 after one at 120.
        Record& reference = *m_reorder.front();
        WriteCompositionTime(reference, Milliseconds(reference) - m_lastMilliseconds);
        m_lastMilliseconds = Milliseconds(reference);
        Complete(reference);
      } else {
        CompleteBFrames();
      }
      // m_lastMilliseconds now belongs to the frame just before the IDR frame, so this too is one
      // frame step.
      WriteCompositionTime(old, Milliseconds(old) - m_lastMilliseconds);
      m_lastMilliseconds = Milliseconds(old);
      Complete(old);
      m_referenceWaiting = false;
      m_bCount = 0;
      return;
    case H264SliceClass::kUnknown:
      // Not a slice this filter asks for: sent as it is rather than holding back every stream.
      Complete(old);
      return;
  }
}

void H264StreamEntry::CompleteWaiting() {
  // As if an IDR frame came next: the held frame is classified, the waiting reference frame is
  // shown one frame step after the last frame before it, and its B frames keep 0. The first frame
  // of the reopened encoder then follows in presentation order too.
  if (Record* held = std::exchange(m_held, nullptr)) Classify(*held);
  if (m_referenceWaiting && !m_reorder.empty()) {
    Record& reference = *m_reorder.front();
    // Without B frames the step is the distance from the last completed frame: 160 after 120 is
    // shown at 200.
    double shown = 2 * Milliseconds(reference) - m_lastMilliseconds;
    if (m_bCount > 0 && m_reorder.size() >= 2) {
      const double last = Milliseconds(*m_reorder.back());
      // The step between the last two queued frames is added to the last: a reference at 160 with
      // B frames at 200 and 240 is shown at 280, a composition time of 120.
      shown = 2 * last - Milliseconds(**(m_reorder.end() - 2));
    }
    WriteCompositionTime(reference, shown - Milliseconds(reference));
    m_lastMilliseconds = Milliseconds(reference);
    Complete(reference);
    CompleteBFrames();
  }
  while (!m_reorder.empty()) Complete(*m_reorder.front());
  m_bCount = 0;
  m_referenceWaiting = false;
}

void H264StreamEntry::Collect(int count, std::vector<Delivery>& out) {
  for (int i = 0; i < count && !m_pending.empty(); ++i) {
    Record& head = m_pending.front();
    // An unfinished head blocks the completed records behind it, which keeps delivery in input
    // order; m_ready counts those too.
    if (!head.filled || !head.complete) continue;
    out.push_back({std::move(head.sample), head.taken});
    m_pending.pop_front();
    --m_ready;
  }
}

void H264StreamEntry::Close() {
  if (m_encoder) m_encoder->Close();
  m_reorder.clear();
  m_held = nullptr;
  m_pending.clear();
  m_ready = 0;
  m_bCount = 0;
  m_referenceWaiting = false;
}

}  // namespace ryxds
