/*
 * Collects index entries from messages and, once all have arrived, patches search data into packs
 * already on disk. Each entry message extends three parallel vectors and the range of the newest
 * part, so a part must be added before its first entry. Value tables fill separately and are
 * matched to entries by number. The fix-up takes each part's range, reads a pack, overwrites its
 * fields and puts it back in place; it must run last, because distances ahead depend on later
 * entries.
 */
#include "NavigationIndex.h"

#include <cstdio>
#include <cstring>

namespace ryxds {

namespace {

constexpr std::uint32_t kMsgIndexEntry = 0xF2000;
constexpr std::uint32_t kMsgPartMarker = 0xF4000;
constexpr std::uint32_t kMsgHeaderTime = 0xE0020;
constexpr std::uint32_t kMsgMarkEntry = 0xE0080;
constexpr std::uint32_t kMsgOpenShortTable = 0xE0101;
constexpr std::uint32_t kMsgShortValue = 0xE0102;
constexpr std::uint32_t kMsgOpenLongTable = 0xE0201;
constexpr std::uint32_t kMsgLongValue = 0xE0202;
constexpr std::uint32_t kMsgReferenceOffset = 0xE0203;

constexpr std::uint32_t kTicksPerSecond = 90000;
// Search distances ahead and behind, in half seconds: 0.5 s .. 7.5 s, then 10, 30, 60 and 120 s.
constexpr std::uint32_t kSearchHalfSeconds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240};

std::uint32_t Word(const void* data, int i) {
  std::uint32_t w;
  std::memcpy(&w, static_cast<const std::uint8_t*>(data) + 4 * i, 4);
  return w;
}

void PutBig32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

void PutBig16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v);
}

// Opens the next of `limit` tables; its number, or -1 when all are open.
int OpenTable(std::vector<std::vector<std::uint32_t>>& tables, int limit) {
  if (static_cast<int>(tables.size()) >= limit) return -1;
  tables.emplace_back();
  return static_cast<int>(tables.size()) - 1;
}

// A payload is a table number and one value, exactly 8 bytes. Other sizes, tables not yet opened
// and values beyond the entry limit are dropped silently.
void AppendValue(std::vector<std::vector<std::uint32_t>>& tables, const void* data, std::uint32_t dataSize) {
  if (!data || dataSize != 8) return;
  const std::uint32_t table = Word(data, 0);
  if (table < tables.size() && tables[table].size() < NavigationIndex::kMaxEntries) {
    tables[table].push_back(Word(data, 1));
  }
}

}  // namespace

// The first part exists from the start, so m_parts.back() is valid for every message.
NavigationIndex::NavigationIndex(const std::string& firstPartName) {
  AddPart(firstPartName);
}

void NavigationIndex::AddPart(const std::string& fileName) {
  Part part;
  part.firstEntry = EntryCount();
  part.fileName = fileName;
  m_parts.push_back(part);
}

bool NavigationIndex::HandleMessage(std::uint32_t value, std::uint32_t messageId, void* data, std::uint32_t dataSize,
                                    int* result) {
  *result = 0;
  switch (messageId) {
    case kMsgIndexEntry:
      // The three vectors must grow together, since EntryCount() looks only at m_position. A short
      // payload or a full index drops the entry, yet the message still counts as handled.
      if (data && dataSize >= 12 && EntryCount() < kMaxEntries) {
        m_position.push_back(Word(data, 0));
        m_duration.push_back(Word(data, 1));
        m_flags.push_back(Word(data, 2));
        ++m_parts.back().entryCount;
      }
      return true;
    case kMsgPartMarker:
      if (data && dataSize >= 4) m_parts.back().marker = Word(data, 0);
      return true;
    case kMsgHeaderTime:
      m_headerTime = true;
      return true;
    case kMsgMarkEntry:
      if (static_cast<int>(m_markers.size()) < kMaxMarkers) m_markers.push_back(EntryCount());
      return true;
    case kMsgOpenShortTable:
      *result = OpenTable(m_shortTables, kShortTables);
      return true;
    case kMsgShortValue:
      AppendValue(m_shortTables, data, dataSize);
      return true;
    case kMsgOpenLongTable:
      *result = OpenTable(m_longTables, kLongTables);
      return true;
    case kMsgLongValue:
      AppendValue(m_longTables, data, dataSize);
      return true;
    case kMsgReferenceOffset:
      // Subtracted only during the fix-up, so it also applies to table values that arrived
      // earlier.
      m_referenceOffset = value;
      return true;
    default:
      return false;
  }
}

void NavigationIndex::FixUp() const {
  for (const Part& part : m_parts) {
    if (part.entryCount > 0) FixUpPart(part);
  }
}

void NavigationIndex::FixUpPart(const Part& part) const {
  std::FILE* file = std::fopen(part.fileName.c_str(), "r+b");
  if (!file) return;
  std::uint8_t pack[kPackSize];
  for (int e = part.firstEntry; e < part.firstEntry + part.entryCount; ++e) {
    // Positions count packs from the start of this part's own file: position 3 is byte 6144.
    const long at = static_cast<long>(m_position[e]) * static_cast<long>(kPackSize);
    // A pack that cannot be read whole is skipped and stays as it was, while a failed write ends
    // the part.
    if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(pack, 1, kPackSize, file) != kPackSize) continue;
    WriteSearchFields(part, e, pack);
    // The read moved past the pack, and C streams also require a seek between reading and writing.
    if (std::fseek(file, at, SEEK_SET) != 0 || std::fwrite(pack, 1, kPackSize, file) != kPackSize) break;
  }
  std::fclose(file);
}

void NavigationIndex::WriteSearchFields(const Part& part, int entry, std::uint8_t* pack) const {
  PutBig32(pack + kMarkerAt, part.marker);
  if (m_headerTime) {
    PutBig32(pack + kHeaderTimeAt, part.marker);
    PutBig32(pack + kHeaderTimeAt + 4, part.marker);
  }
  const int last = part.firstEntry + part.entryCount - 1;
  std::uint8_t* search = pack + kSearchAt;
  // Neighbours stop at the part's edges, because positions in different files cannot be compared.
  PutBig32(search, entry < last ? Distance(entry, entry + 1) : kNoEntry);
  PutBig32(search + 4, entry > part.firstEntry ? Distance(entry, entry - 1) : kNoEntry);
  // Slots 0 and 1 are filled above; the 19 times take slots 2 to 20 ahead and 21 to 39 behind.
  int k = 2;
  for (int direction : {1, -1}) {
    for (std::uint32_t halves : kSearchHalfSeconds) {
      const int target = EntryAfterTime(part, entry, halves * kTicksPerSecond / 2, direction);
      PutBig32(search + 4 * k++, target < 0 ? kNoEntry : Distance(entry, target));
    }
  }
  for (std::size_t t = 0; t < m_shortTables.size(); ++t) {
    const auto& table = m_shortTables[t];
    // Tables are indexed by the entry's number across all parts. Where a table is too short, the
    // pack keeps its bytes.
    if (static_cast<std::size_t>(entry) < table.size()) {
      PutBig16(pack + kShortTablesAt + 2 * t, table[entry] - m_referenceOffset);
    }
  }
  for (std::size_t t = 0; t < m_longTables.size(); ++t) {
    const auto& table = m_longTables[t];
    if (static_cast<std::size_t>(entry) < table.size()) {
      PutBig32(pack + kLongTablesAt + 4 * t, table[entry] - m_referenceOffset);
    }
  }
}

// 30 bits of distance in packs; the top two bits carry the target's low two flag bits.
std::uint32_t NavigationIndex::Distance(int from, int to) const {
  const std::uint32_t a = m_position[from];
  const std::uint32_t b = m_position[to];
  const std::uint32_t packs = (a > b ? a - b : b - a) & 0x3FFFFFFF;
  // Positions 100 and 40 are 60 packs apart; with target flags of 2 the result is 0x8000003C.
  return packs | (m_flags[to] & 3) << 30;
}

// The first entry at least `ticks` of accumulated duration away in `direction`, or -1.
int NavigationIndex::EntryAfterTime(const Part& part, int entry, std::uint32_t ticks, int direction) const {
  const int first = part.firstEntry;
  const int last = part.firstEntry + part.entryCount - 1;
  std::uint64_t elapsed = 0;
  for (int j = entry + direction; j >= first && j <= last; j += direction) {
    // Going ahead adds the duration of the entry just left, going back that of the entry reached.
    // With entries of 45045 ticks, 0.5 s (45000) is met one entry away and 1 s (90000) two away.
    elapsed += m_duration[direction > 0 ? j - 1 : j];
    if (elapsed >= ticks) return j;
  }
  return -1;
}

}  // namespace ryxds
