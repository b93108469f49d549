#pragma once
// "stbl" of a fragmented file: the sample descriptions, and empty sample tables (every sample
// is described in the fragments).
#include <memory>
#include <vector>

#include "media/filewriters/Box.h"
#include "media/filewriters/SampleDescTypeBox.h"

namespace Tolquin_New {

// "stsd": the entries in the order they were added and a "skip" that keeps one size for every
// track kind: room for 200 video entries.
class SampleDescriptionBox final : public FullBox {
 public:
  static constexpr uint64_t kRoom = 200 * VideoSampleDescBox::kEntrySize;

  explicit SampleDescriptionBox(uint32_t capacity)
      : FullBox(Fourcc("stsd"), 0, 0), m_capacity(capacity), m_skip(kRoom) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

  // False when the box is full: the entry is not taken.
  bool AddEntry(std::unique_ptr<SampleDescTypeBox> entry);
  uint32_t EntryCount() const { return uint32_t(m_entries.size()); }
  bool IsFull() const { return m_entries.size() >= m_capacity; }

 private:
  uint32_t m_capacity;
  std::vector<std::unique_ptr<SampleDescTypeBox>> m_entries;
  FreeSpaceBox m_skip;
};

// "stts", "stsc" and "co64" with no entries.
class TimeToSampleBox final : public FullBox {
 public:
  TimeToSampleBox() : FullBox(Fourcc("stts"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class SampleToChunkBox final : public FullBox {
 public:
  SampleToChunkBox() : FullBox(Fourcc("stsc"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class ChunkLargeOffsetBox final : public FullBox {
 public:
  ChunkLargeOffsetBox() : FullBox(Fourcc("co64"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

// "stsz": sample size 0 and no samples.
class SampleSizeBox final : public FullBox {
 public:
  SampleSizeBox() : FullBox(Fourcc("stsz"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class SampleTableBox final : public Box {
 public:
  explicit SampleTableBox(uint32_t capacity) : Box(Fourcc("stbl")), m_descriptions(capacity) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  SampleDescriptionBox& Descriptions() { return m_descriptions; }

 private:
  SampleDescriptionBox m_descriptions;
  TimeToSampleBox m_times;
  SampleToChunkBox m_chunks;
  SampleSizeBox m_sizes;
  ChunkLargeOffsetBox m_offsets;
};

}  // namespace Tolquin_New
