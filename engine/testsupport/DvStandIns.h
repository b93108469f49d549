#pragma once
// The DV stand-ins registered under the class ids of the DV Splitter and the DV Video Decoder
// for the life of the object, so that a source graph over a DV device builds and runs in the
// tests; the product leaves those classes unregistered.
#include <vector>

#include "platform/win32/Types.h"

namespace lvtest {

class DvStandIns {
 public:
  DvStandIns();
  ~DvStandIns();
  DvStandIns(const DvStandIns&) = delete;
  DvStandIns& operator=(const DvStandIns&) = delete;

 private:
  std::vector<DWORD> m_cookies;
};

}  // namespace lvtest
