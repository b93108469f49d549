#pragma once
#include <cstdint>

namespace publish {

struct ReconnectPolicy {
  uint8_t accessModuleFlag = 0;  // handed to access modules
  uint8_t limited = 0;           // 0: a pass every 5 seconds without end
  int32_t attempts = 0;          // with limited, 0 disables reconnection
  int32_t interval = 0;          // seconds between passes; with limited, 0 disables reconnection
};

}  // namespace publish
