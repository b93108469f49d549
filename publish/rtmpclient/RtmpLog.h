#pragma once
#include "media/framework/DebugLog.h"

namespace rtmpclient {

// The library's debug log "rtmplog.txt" (component "rtmp"), one for the process, made on first
// use and never destroyed. Its lines are written only where the debug-log configuration enables it.
ryxcommon::DebugLog* GetRtmpLog();

}  // namespace rtmpclient
