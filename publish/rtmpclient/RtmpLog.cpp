/*
 * Creates the log in a static initializer, which C++ runs once even when several threads arrive
 * together.
 */
#include "publish/rtmpclient/RtmpLog.h"

namespace rtmpclient {

ryxcommon::DebugLog* GetRtmpLog() {
  static ryxcommon::DebugLog* const log = [] {
    auto* l = new ryxcommon::DebugLog;
    l->Open("rtmplog.txt", u"rtmp", false);
    return l;
  }();
  return log;
}

}  // namespace rtmpclient
