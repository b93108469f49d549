/*
 * Judges each video frame before it is coded and keeps the counts behind the rate getters. Admit
 * first applies any waiting percentage, then runs the timestamp checks, and lets the frame-rate
 * reduction see only frames that passed them. An accepted frame changes no statistics by itself:
 * the caller reports it through CountProcessed, which also moves the start that the next Admit
 * compares with. One lock covers just the requested percentage, the other the totals and windows
 * shared with the getters.
 */
#include "media/encoders/InputFrameGate.h"

#include <algorithm>
#include <utility>

namespace ryxds {

namespace {

// One second in the 100-nanosecond units of REFERENCE_TIME.
constexpr LONGLONG kWindow = 10000000;

double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

}  // namespace

// The reduction's percentage and period are kept, so a setting made before a new run still holds
// in it.
void InputFrameGate::Reset() {
  m_ignore = false;
  m_badFrames = 0;
  m_dropCounter = 0;
  m_keptCredit = 0;
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  m_lastStart = 0;
  m_lastProcessed = 0;
  m_received.Reset(kWindow);
  m_dropped.Reset(kWindow);
  m_receivedTotal = 0;
  m_droppedTotal = 0;
}

InputFrameGate::Verdict InputFrameGate::Admit(REFERENCE_TIME start, LONG length, LONG frameRate) {
  TakeRequest();
  if (m_ignore) {
    m_log.Printf("Warning! Ignoring video[%.6f] sample.\n", Seconds(start));
    CountDrop(start);
    return Verdict::kDropped;
  }
  // Tested before the frame itself is looked at. At 25000 (25 frames per second) 26 bad frames in
  // a row are dropped singly; the next frame, good or bad, raises the event, and m_ignore then
  // drops the rest until Reset.
  if (static_cast<double>(m_badFrames) > frameRate / 1000.0) {
    m_log.Printf("Warning! Sending[%.6f] Wrong timestamp notification.\n", Seconds(start));
    m_ignore = true;
    CountDrop(start);
    return Verdict::kNotifyGraph;
  }
  const char* rejected = nullptr;
  if (start < 0)
    rejected = "Warning! Video with negative timestamp[%.6f] dropped.\n";
  else if (start < m_lastStart)
    rejected = "Backward timestamp[%f] found. Ignoring sample.\n";
  else if (length <= 0)
    rejected = "Fatal Error. Zero Size sample[%f] found, Ignoring sample.\n";
  if (rejected) {
    m_log.Printf(rejected, Seconds(start));
    ++m_badFrames;
    CountDrop(start);
    return Verdict::kDropped;
  }
  // A valid frame ends the bad run even when the reduction drops it below.
  m_badFrames = 0;
  if (ReductionDrops()) {
    m_log.Printf("AutoAdjust: Dropping sample[%f].\n", Seconds(start));
    CountDrop(start);
    return Verdict::kDropped;
  }
  return Verdict::kAccepted;
}

void InputFrameGate::CountDrop(REFERENCE_TIME start) {
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  ++m_droppedTotal;
  m_dropped.Count(start, 1);
}

void InputFrameGate::CountProcessed(REFERENCE_TIME start) {
  m_lastStart = start;
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  m_lastProcessed = start;
  m_dropped.Count(start, 0);
  m_received.Count(start, 1);
  ++m_receivedTotal;
}

HRESULT InputFrameGate::RequestPercent(LONG percent) {
  const LONG cut = percent / 10 * 10;
  if (cut <= 0 || cut > 100) return E_INVALIDARG;
  ryxcommon::OS::Lock request(&m_requestLock);
  m_requested = cut;
  return S_OK;
}

void InputFrameGate::TakeRequest() {
  LONG percent;
  {
    ryxcommon::OS::Lock request(&m_requestLock);
    // Reading and clearing in one locked step applies a request once; a newer request replaces one
    // not yet taken.
    percent = std::exchange(m_requested, 0);
  }
  if (percent == 0) return;
  m_percent = percent;
  if (percent >= 100) {
    m_reductionOn = false;
    m_log.Printf("Outgoing Fps set to Max.\n");
    return;
  }
  m_reductionOn = true;
  // Rounded to the nearest whole period: 80 percent gives 100 / 20 = 5, so every fifth frame is
  // dropped, while 30 percent gives 1 and goes by credit instead. The return above keeps the
  // divisor from being zero.
  m_dropPeriod = static_cast<LONG>(100.0 / (100 - percent) + 0.5);
  m_dropCounter = 0;
  m_keptCredit = 0;
  m_log.Printf("Outgoing Fps set to [%d] percent[%d].\n", static_cast<int>(percent), static_cast<int>(m_dropPeriod));
}

bool InputFrameGate::ReductionDrops() {
  if (!m_reductionOn) return false;
  if (m_dropPeriod <= 1) {
    // Keeping fewer frames than it drops: a frame is kept whenever the kept share reaches a frame.
    m_keptCredit += m_percent;
    // At 30 percent the credit runs 30, 60, 90, 120: the fourth frame is kept and 20 carries over,
    // which makes three kept frames in ten.
    if (m_keptCredit < 100) return true;
    m_keptCredit -= 100;
    return false;
  }
  if (m_dropCounter == m_dropPeriod - 1) {
    m_dropCounter = 0;
    return true;
  }
  ++m_dropCounter;
  return false;
}

double InputFrameGate::CurrentInputFrameRate() {
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  return std::max(0.0, m_received.Sum());
}

double InputFrameGate::AverageInputFrameRate() {
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  // The average runs from time zero, not from the first frame: 250 frames with the last one
  // starting at 10 s give 25.
  const double seconds = Seconds(m_lastProcessed);
  return seconds > 0 ? static_cast<double>(m_receivedTotal) / seconds : 0.0;
}

double InputFrameGate::DroppedFramesLastSecond() {
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  return m_dropped.Sum();
}

double InputFrameGate::DroppedFramesTotal() {
  ryxcommon::OS::Lock statistics(&m_statisticsLock);
  return static_cast<double>(m_droppedTotal);
}

}  // namespace ryxds
