#pragma once
// A mutex shared by processes under a name: an flock on the lock file of that name in the common
// application-data folder. The lock belongs to the holder's open file, so a holder that dies never
// leaves it held. Only plain names (no "/", not "." or "..") are taken. The anonymous waitable
// objects of Synch.h stay private to the process.
#include <string>

class NamedMutex {
 public:
  // Opens the lock file, creating it (and the folder) when missing; no lock is taken yet.
  explicit NamedMutex(const std::u16string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // False when the lock file could not be opened.
  bool IsValid() const { return m_fd >= 0; }
  // Waits without a time-out until this object holds the lock.
  bool Wait();
  void Release();

 private:
  int m_fd = -1;
  bool m_held = false;
};
