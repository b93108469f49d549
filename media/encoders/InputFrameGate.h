#pragma once
// What the video encoder filters decide about each input frame before they code it: the
// timestamp checks (negative, backward, empty; a run of bad frames longer than a second's worth
// raises the wrong-timestamp event once and the rest of the run is ignored), the outgoing
// frame-rate reduction, and the one-second and run statistics behind the filters' getters.
//
// Admit, CountDrop, CountProcessed and Reset run on the receiving thread (with the filter mutex
// held); RequestPercent and the statistics getters may run on any thread.
#include "platform/com/HResult.h"
#include "platform/win32/Types.h"

#include "media/framework/SlidingWindow.h"
#include "media/framework/DebugLog.h"
#include "media/framework/SyncObject.h"

namespace ryxds {

class InputFrameGate {
 public:
  enum class Verdict {
    kAccepted,
    kDropped,       // counted and logged
    kNotifyGraph,   // counted and logged; the caller raises the wrong-timestamp event
  };

  explicit InputFrameGate(ryxcommon::DebugLog& log) : m_log(log) {}

  // A new run: the checks, the reduction's counter and the statistics start again.
  void Reset();
  // frameRate: thousandths of a frame per second. The checks compare with the last processed
  // frame.
  Verdict Admit(REFERENCE_TIME start, LONG length, LONG frameRate);
  void CountDrop(REFERENCE_TIME start);
  // The start of the last processed frame (0 before the first).
  REFERENCE_TIME LastStart() const { return m_lastStart; }
  void CountProcessed(REFERENCE_TIME start);

  // The outgoing rate in percent, cut to tens: 10..100 (100 switches the reduction off), else
  // E_INVALIDARG. Taken over at the next frame.
  HRESULT RequestPercent(LONG percent);

  double CurrentInputFrameRate();
  double AverageInputFrameRate();
  double DroppedFramesLastSecond();
  double DroppedFramesTotal();

 private:
  // Applies a requested percentage.
  void TakeRequest();
  // Whether the reduction drops this frame (counting it).
  bool ReductionDrops();

  ryxcommon::DebugLog& m_log;

  bool m_ignore = false;
  LONG m_badFrames = 0;
  REFERENCE_TIME m_lastStart = 0;

  ryxcommon::OS::CriticalSection m_requestLock;
  LONG m_requested = 0;  // 0: nothing requested
  bool m_reductionOn = false;
  LONG m_percent = 100;
  LONG m_dropPeriod = 0x7FFFFFFF;
  LONG m_dropCounter = 0;
  LONG m_keptCredit = 0;  // for the reductions that keep fewer frames than they drop

  ryxcommon::OS::CriticalSection m_statisticsLock;
  SlidingWindow m_received{true};
  SlidingWindow m_dropped{false};
  REFERENCE_TIME m_lastProcessed = 0;
  LONGLONG m_receivedTotal = 0;
  LONGLONG m_droppedTotal = 0;
};

}  // namespace ryxds
