/*
 * Keeps the list of sessions as text in a shared area: Load decodes the area into m_entries, and
 * Store encodes m_entries back over it. The methods that change the list hold one Lock across
 * their Load and Store, so that another process taking the same file lock cannot write in between.
 * The list in memory is only a working copy, replaced by the next Load. Create has to succeed
 * first: on an unmapped registry Load gives an empty list and Store returns false.
 */
#include "vendarocmd/InstanceRegistry.h"

#include <algorithm>
#include <climits>

#include "platform/win32/FileMapping.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/WideFormat.h"
#include "vendarocmd/ConsoleFunctions.h"

namespace {

// 8192 bytes at two per code unit are 4096 units, the terminating 0 included.
constexpr std::size_t kMaxUnits = InstanceRegistry::kAreaSize / 2;

// The piece from position up to the next separator, after skipping separators at position; the
// position moves past that separator, or to npos at the end of the text.
bool ReadToken(const std::u16string& text, std::size_t& position, char16_t separator, std::u16string& token) {
  token.clear();
  if (position == std::u16string::npos) return false;
  while (position < text.size() && text[position] == separator) ++position;
  // With only separators left, position is now the text's size and the token comes out empty,
  // which ends the caller's loop. "a\n\nb\n" gives "a", then "b", then false.
  const std::size_t end = text.find(separator, position);
  token = text.substr(position, end == std::u16string::npos ? std::u16string::npos : end - position);
  position = end == std::u16string::npos ? std::u16string::npos : end + 1;
  return !token.empty();
}

// As the C library reads a decimal: blanks, a sign, the leading digits; 0 without digits, the
// limits of int beyond them.
int ParseDecimal(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  // Stopping at INT_MAX + 1 keeps a long row of digits from overflowing and still lets -2147483648
  // through; the clamp below brings the positive case down to INT_MAX.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<long long>(value * 10 + (text[i] - u'0'), static_cast<long long>(INT_MAX) + 1);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The caller passes the position of the first '#'. "a.flv#1234:2:1:0:0:1" gives the identifier
// "a.flv", process id "1234", sequence 2, and the stop and DVR state requests set.
InstanceRegistryEntry ParseLine(const std::u16string& line, std::size_t hash) {
  InstanceRegistryEntry entry;
  entry.identifier = line.substr(0, hash);
  const std::u16string rest = line.substr(hash + 1);
  const std::size_t colon = rest.find(u':');
  // Without a colon the process id stays empty, which ProcessIdValue turns into 0.
  if (colon == std::u16string::npos) return entry;
  entry.processId = rest.substr(0, colon);
  std::vector<int> numbers;
  for (std::size_t start = colon + 1;;) {
    const std::size_t end = rest.find(u':', start);
    numbers.push_back(ParseDecimal(rest.substr(start, end == std::u16string::npos ? end : end - start)));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  // Missing numbers count as 0, so the five indexes below exist; numbers after the fifth are kept
  // here but not used.
  numbers.resize(std::max<std::size_t>(numbers.size(), 5));
  entry.sequence = static_cast<std::uint8_t>(numbers[0] & 0xFF);
  entry.stopRequest = numbers[1] != 0;
  entry.dvrStartRequest = numbers[2] != 0;
  entry.dvrStopRequest = numbers[3] != 0;
  entry.dvrStateRequest = numbers[4] != 0;
  return entry;
}

// "%s#%s:%d:%d:%d:%d:%d\n", the texts copied unit by unit whatever they hold.
std::u16string FormatLine(const InstanceRegistryEntry& e) {
  return e.identifier + u"#" + e.processId +
         FormatUtf16(u":%d:%d:%d:%d:%d\n", int(e.sequence), int(e.stopRequest), int(e.dvrStartRequest),
                     int(e.dvrStopRequest), int(e.dvrStateRequest));
}

// Has to be called directly after the failed call, before a clean-up call such as CloseHandle can
// replace the last error.
void PrintSystemError(const char16_t* format) { WriteToConsole(FormatUtf16(format, int(GetLastError()))); }

}  // namespace

DWORD InstanceRegistryEntry::ProcessIdValue() const {
  const int value = ParseDecimal(processId);
  return value > 0 ? static_cast<DWORD>(value) : 0;
}

InstanceRegistry::~InstanceRegistry() { Close(); }

// The members are reset so that a second call, such as the destructor's after an explicit Close,
// does nothing.
void InstanceRegistry::Close() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_mapping) CloseHandle(m_mapping);
  if (m_file) CloseHandle(m_file);
  m_view = nullptr;
  m_mapping = nullptr;
  m_file = nullptr;
  m_name = nullptr;
  m_size = 0;
  m_entries.clear();
  m_mapped = false;
}

bool InstanceRegistry::Create(HANDLE file, DWORD protect, DWORD size, const char16_t* name) {
  // Taken over before the first step that can fail, so Close releases the file even when Create
  // returns false. For INVALID_HANDLE_VALUE m_file stays null, and Lock then takes no file lock.
  if (file != INVALID_HANDLE_VALUE && file != nullptr) m_file = file;
  if (size == 0) return false;
  m_mapping = CreateFileMappingW(file, nullptr, protect, 0, size, name);
  if (m_mapping == nullptr) {
    PrintSystemError(u"Could not create file mapping object (%d).\n");
    return false;
  }
  m_view = static_cast<unsigned char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, size));
  if (m_view == nullptr) {
    PrintSystemError(u"Could not map view of file (%d).\n");
    CloseHandle(m_mapping);
    m_mapping = nullptr;
    return false;
  }
  m_name = name;
  m_size = size;
  m_mapped = true;
  return true;
}

std::u16string InstanceRegistry::AreaText() const {
  std::u16string text;
  // The bound ends the reading when the area holds no 0, and keeps it within a mapping smaller
  // than kAreaSize.
  const std::size_t units = std::min<std::size_t>(kMaxUnits, m_size / 2);
  for (std::size_t i = 0; m_view && i < units; ++i) {
    // Low byte first, whatever the host's byte order: the bytes 0x41 0x00 give u'A'.
    const char16_t unit = static_cast<char16_t>(m_view[2 * i] | (m_view[2 * i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

void InstanceRegistry::Load() {
  Lock lock(*this);
  m_entries.clear();
  const std::u16string text = AreaText();
  std::size_t position = 0;
  for (std::u16string line; ReadToken(text, position, u'\n', line);) {
    const std::size_t hash = line.find(u'#');
    // A line without '#' is skipped, so the next Store drops it from the area.
    if (hash != std::u16string::npos) m_entries.push_back(ParseLine(line, hash));
  }
}

bool InstanceRegistry::Store() {
  Lock lock(*this);
  std::u16string text;
  for (const InstanceRegistryEntry& entry : m_entries) text += FormatLine(entry);
  const std::size_t capacity = std::min<std::size_t>(kMaxUnits, m_size / 2);
  // One unit stays free for the terminating 0: of 4096 units, a text may use 4095. On this return
  // m_entries still holds the change that did not fit, until the next Load.
  if (m_view == nullptr || text.size() >= capacity) return false;
  // Measured before the area is overwritten, so that no rest of a longer old text remains. With
  // 100 old units and 40 new ones, 200 bytes are cleared and flushed.
  const std::size_t old = AreaText().size();
  std::fill_n(m_view, 2 * old, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    m_view[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    m_view[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
  // The text ends here even when what followed the old text was not all zero.
  m_view[2 * text.size()] = m_view[2 * text.size() + 1] = 0;
  // The zeros after a shorter text are written too.
  if (!FlushViewOfFile(m_view, 2 * std::max(old, text.size() + 1)))
    PrintSystemError(u"Could not flush memory to disk (%d).\n");
  // A failed flush is printed but does not count as a failure, since the area already holds the
  // new text.
  return true;
}

bool InstanceRegistry::AddEntry(const InstanceRegistryEntry& entry) {
  Lock lock(*this);
  Load();
  for (const InstanceRegistryEntry& e : m_entries)
    if (e.identifier == entry.identifier) return false;
  m_entries.push_back(entry);
  return Store();
}

bool InstanceRegistry::FindEntry(const std::u16string& identifier, InstanceRegistryEntry& entry) {
  // Load gives up its lock on return, so the entry copied below can be out of date unless the
  // caller holds a Lock of its own.
  Load();
  for (const InstanceRegistryEntry& e : m_entries) {
    if (e.identifier == identifier) {
      entry = e;
      return true;
    }
  }
  return false;
}

bool InstanceRegistry::RemoveEntry(const std::u16string& identifier) {
  Lock lock(*this);
  Load();
  const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&identifier](const InstanceRegistryEntry& e) { return e.identifier == identifier; });
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return Store();
}

std::size_t InstanceRegistry::RemoveEntriesIf(const std::function<bool(const InstanceRegistryEntry&)>& ended) {
  Lock lock(*this);
  Load();
  // The predicate runs while the lock is held, so other processes wait for it.
  const std::size_t removed = std::erase_if(m_entries, ended);
  if (removed > 0) Store();
  return removed;
}

std::u16string InstanceRegistry::ListIdentifiers() {
  Load();
  std::u16string list;
  for (const InstanceRegistryEntry& e : m_entries) list += e.identifier + u"\n";
  return list;
}

InstanceRegistry::Lock::Lock(InstanceRegistry& registry) : m_registry(registry) {
  // Only the outermost Lock takes the file lock, waiting until it is free. Without the depth
  // count, the Lock inside Load would release the file on its return, before the caller's Store.
  // The count is a plain int, so one registry's locks have to come from one thread at a time.
  if (m_registry.m_lockDepth++ == 0 && m_registry.m_file)
    LockFileEx(m_registry.m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, ~0u, ~0u, nullptr);
}

InstanceRegistry::Lock::~Lock() {
  if (--m_registry.m_lockDepth == 0 && m_registry.m_file) UnlockFileEx(m_registry.m_file, 0, ~0u, ~0u, nullptr);
}
