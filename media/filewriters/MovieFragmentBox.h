#pragma once
// "moof" of one fragment: "mfhd" with the sequence number, then a "traf" per track with samples
// in the fragment (video, audio, data), each a "tfhd" and the runs appended as the samples were
// written out.
#include <memory>
#include <vector>

#include "media/filewriters/Box.h"
#include "media/filewriters/TrackKind.h"

namespace Tolquin_New {

class MovieFragmentHeaderBox final : public FullBox {
 public:
  explicit MovieFragmentHeaderBox(uint32_t sequence) : FullBox(Fourcc("mfhd"), 0, 0), m_sequence(sequence) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  uint32_t m_sequence;
};

// "tfhd" with the base data offset and the sample description index.
class TrackFragmentHeaderBox final : public FullBox {
 public:
  TrackFragmentHeaderBox(TrackKind kind, uint64_t baseOffset, uint32_t descriptionIndex)
      : FullBox(Fourcc("tfhd"), 0, 0x000003), m_kind(kind), m_baseOffset(baseOffset), m_index(descriptionIndex) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  TrackKind m_kind;
  uint64_t m_baseOffset;
  uint32_t m_index;
};

class TrackRunBox final : public FullBox {
 public:
  // Data offset present, and the per-sample fields: duration, size, flags, composition offset.
  static constexpr uint32_t kDataOffset = 0x000001;
  static constexpr uint32_t kDuration = 0x000100;
  static constexpr uint32_t kSize = 0x000200;
  static constexpr uint32_t kFlags = 0x000400;
  static constexpr uint32_t kCompositionOffset = 0x000800;
  static constexpr uint32_t kKeyFrame = 0x02000000;
  static constexpr uint32_t kNonKeyFrame = 0x01010000;

  struct Sample {
    uint32_t duration;
    uint32_t size;
    uint32_t flags;
    uint32_t compositionOffset;
  };

  // `dataOffset`: the run's first payload byte relative to the base data offset.
  TrackRunBox(uint32_t flags, uint32_t dataOffset) : FullBox(Fourcc("trun"), 0, flags), m_runFlags(flags), m_dataOffset(dataOffset) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  void Add(const Sample& sample) { m_samples.push_back(sample); }
  bool Empty() const { return m_samples.empty(); }
  // The file offset of the last sample's duration field (once the run is written).
  uint64_t LastDurationPosition();

 private:
  uint32_t m_runFlags;
  uint32_t m_dataOffset;
  std::vector<Sample> m_samples;
};

class TrackFragmentBox final : public Box {
 public:
  TrackFragmentBox(TrackKind kind, uint64_t baseOffset, uint32_t descriptionIndex)
      : Box(Fourcc("traf")), m_header(kind, baseOffset, descriptionIndex) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  void AddRun(std::unique_ptr<TrackRunBox> run) { m_runs.push_back(std::move(run)); }
  TrackRunBox* LastRun() { return m_runs.empty() ? nullptr : m_runs.back().get(); }

 private:
  TrackFragmentHeaderBox m_header;
  std::vector<std::unique_ptr<TrackRunBox>> m_runs;
};

class MovieFragmentBox final : public Box {
 public:
  explicit MovieFragmentBox(uint32_t sequence) : Box(Fourcc("moof")), m_header(sequence) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  // The track's "traf", made on first use with the given header values.
  TrackFragmentBox& Fragment(TrackKind kind, uint64_t baseOffset, uint32_t descriptionIndex);
  TrackFragmentBox* FindFragment(TrackKind kind) { return m_fragments[kind].get(); }

 private:
  MovieFragmentHeaderBox m_header;
  std::unique_ptr<TrackFragmentBox> m_fragments[kTrackKinds];
};

}  // namespace Tolquin_New
