#pragma once
// The output's optional navigation index: per-entry pack positions, durations and flags, the parts
// they belong to, value tables and markers; at the end its fix-up rewrites the search fields of
// every indexed 2048-byte pack in the part files.

#include <cstdint>
#include <string>
#include <vector>

namespace ryxds {

class NavigationIndex {
 public:
  static constexpr int kMaxEntries = 50400;
  static constexpr int kMaxMarkers = 999;
  static constexpr int kShortTables = 8;
  static constexpr int kLongTables = 32;
  static constexpr std::size_t kPackSize = 2048;
  // Pack bytes the fix-up writes: the part's marker (big-endian) at kMarkerAt, and with the
  // header-time flag twice more at kHeaderTimeAt; the 40 search distances from kSearchAt (next,
  // previous, then ahead and behind by 0.5 s .. 7.5 s, 10 s, 30 s, 60 s, 120 s); the 16-bit value
  // tables from kShortTablesAt, the 32-bit ones from kLongTablesAt.
  static constexpr std::size_t kHeaderTimeAt = 147;
  static constexpr std::size_t kMarkerAt = 1079;
  static constexpr std::size_t kSearchAt = 1083;
  static constexpr std::size_t kShortTablesAt = kSearchAt + 40 * 4;
  static constexpr std::size_t kLongTablesAt = kShortTablesAt + kShortTables * 2;
  // A search distance with no entry at that place.
  static constexpr std::uint32_t kNoEntry = 0x3FFFFFFF;

  explicit NavigationIndex(const std::string& firstPartName);

  // Handles the index messages; false for an id that is not one of them.
  bool HandleMessage(std::uint32_t value, std::uint32_t messageId, void* data, std::uint32_t dataSize, int* result);
  void AddPart(const std::string& fileName);
  // Rewrites the packs of every part file that opens; parts that do not open are skipped.
  void FixUp() const;

  int EntryCount() const { return static_cast<int>(m_position.size()); }

 private:
  struct Part {
    int firstEntry = 0;
    int entryCount = 0;
    std::uint32_t marker = 0;
    std::string fileName;
  };
  void FixUpPart(const Part& part) const;
  void WriteSearchFields(const Part& part, int entry, std::uint8_t* pack) const;
  std::uint32_t Distance(int from, int to) const;
  int EntryAfterTime(const Part& part, int entry, std::uint32_t ticks, int direction) const;

  std::vector<std::uint32_t> m_position;  // in 2048-byte packs
  std::vector<std::uint32_t> m_duration;  // in 90 kHz ticks
  std::vector<std::uint32_t> m_flags;
  std::vector<Part> m_parts;
  std::vector<std::vector<std::uint32_t>> m_shortTables;
  std::vector<std::vector<std::uint32_t>> m_longTables;
  std::vector<std::uint32_t> m_markers;
  std::uint32_t m_referenceOffset = 0;
  bool m_headerTime = false;
};

}  // namespace ryxds
