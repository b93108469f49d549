#pragma once
// The DV stand-ins registered under the class ids of the DV Splitter and the DV Video Decoder,
// and a pass-through transform under the tape demultiplexer's, for the life of the object, so
// that source graphs over a DV device or the tape device build and run in the tests; the product
// leaves those classes unregistered.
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
