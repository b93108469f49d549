#pragma once
// The instance registry: one shared area of 8192 bytes of UTF-16LE text, ended by the first 0
// code unit, that every registered console encoder and every sender of a request maps. One line
// per running session, "<identifier>#<process id>:<sequence>:<stop>:<dvr start>:<dvr stop>:
// <dvr state>\n". Every operation reads the area again; the changing ones write it back at once.
// The area is guarded by a lock on its file across processes: each operation takes it, and a
// caller holds a Lock around a read-modify-write of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

struct InstanceRegistryEntry {
  std::u16string identifier;
  std::u16string processId;
  std::uint8_t sequence = 0;
  bool stopRequest = false;
  bool dvrStartRequest = false;
  bool dvrStopRequest = false;
  bool dvrStateRequest = false;

  // The process id's decimal value; 0 for none or a negative one.
  DWORD ProcessIdValue() const;
};

class InstanceRegistry {
 public:
  static constexpr DWORD kAreaSize = 8192;

  InstanceRegistry() = default;
  ~InstanceRegistry();
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;

  // Maps size bytes of the file (grown when shorter) under the name; the registry takes the file
  // handle over. Prints the system's error on standard output and returns false on failure.
  bool Create(HANDLE file, DWORD protect, DWORD size, const char16_t* name);
  // Unmaps the area and closes its file: the registry is not mapped any more.
  void Close();

  void Load();
  // False, the area unchanged, when the text would not leave room for its terminating 0.
  bool Store();
  // False when the identifier is listed or the area would be full.
  bool AddEntry(const InstanceRegistryEntry& entry);
  bool FindEntry(const std::u16string& identifier, InstanceRegistryEntry& entry);
  bool RemoveEntry(const std::u16string& identifier);
  // Removes, under the lock, every entry for which `ended` holds; the number removed.
  std::size_t RemoveEntriesIf(const std::function<bool(const InstanceRegistryEntry&)>& ended);
  // Every identifier followed by a line feed.
  std::u16string ListIdentifiers();
  bool IsMapped() const { return m_mapped; }

  // Holds the lock across processes while it lives; nests.
  class Lock {
   public:
    explicit Lock(InstanceRegistry& registry);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    InstanceRegistry& m_registry;
  };

 private:
  // The text now in the area, up to its first 0 (empty when unmapped).
  std::u16string AreaText() const;

  const char16_t* m_name = nullptr;
  unsigned char* m_view = nullptr;
  HANDLE m_mapping = nullptr;
  std::vector<InstanceRegistryEntry> m_entries;
  bool m_mapped = false;
  HANDLE m_file = nullptr;
  DWORD m_size = 0;
  int m_lockDepth = 0;
};
