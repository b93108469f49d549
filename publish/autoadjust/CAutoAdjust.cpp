/*
 * Decides, once per interval, how to react to the send backlog of each stream. The worker loop in
 * ThreadProc calls Evaluate, which copies the statistics into the per-server records, reduces them
 * to m_current for one stream index and passes that stream to the current state. The state calls
 * back into DegradeStep, UpgradeStep or the frame-drop methods, which read m_current and may
 * change m_state and m_interval before the next wait. State, interval and ramp are shared by all
 * streams, and no lock guards them, so Disable touches them only after the worker has answered the
 * stop request.
 */
#include "publish/autoadjust/CAutoAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"

namespace publish {

// Cuts at the first NUL, so a padded string gives the same key as a plain one; without a NUL, find
// returns npos and the whole text is kept.
std::string ToNarrowString(const std::u16string& text) { return StringToNarrow(text.substr(0, text.find(u'\0'))); }

CAutoAdjust::CAutoAdjust(IConnectionConfig* statistics, IAutoAdjustConfig* config, IAutoAdjustSink* sink)
    : m_statistics(statistics), m_config(config), m_sink(sink) {}

CAutoAdjust::~CAutoAdjust() {
  if (ThreadExists()) {
    // The event comes first: it ends the worker's timed wait, and only then does the worker reach
    // GetRequest and answer the call.
    m_stop.Set();
    CallWorker(kStopRequest);
  }
  Close();
}

void CAutoAdjust::Configure(CaptureSettings settings) {
  const AutoAdjustSettings& block = settings.videoinfo.autoAdjust;
  // A maximum outside 1 to 5 becomes 1, which also keeps the divisor in DegradeStep above zero.
  m_maxBuffer = block.maxBuffer >= 1 && block.maxBuffer <= 5 ? block.maxBuffer : 1;
  if (block.dropFrames) m_degradeQuality = false;
  // Degrading wins when both flags are set; when neither is, the earlier choice stays. A minimum
  // rate of 0 likewise keeps the earlier one.
  if (block.degradeQuality) m_degradeQuality = true;
  if (block.minVideoBitrate) m_minVideoBitrate = block.minVideoBitrate;
  m_preserveFrameQuality = block.preserveQuality;
  for (const ServerSettings& server : settings.servers) {
    Server entry;
    // A record's position is its stream index, which AggregateOf and the frame-drop methods rely
    // on. The new records start with dropping false.
    for (const std::u16string& name : server.streamNames) entry.streams.push_back({ToNarrowString(name)});
    m_servers[ToNarrowString(server.url)] = entry;
  }
  m_settings = std::move(settings);
}

void CAutoAdjust::Enable() {
  if (!ThreadExists()) Create();
}

void CAutoAdjust::Disable() {
  if (!ThreadExists()) return;
  m_stop.Set();
  CallWorker(kStopRequest);
  Close();
  // A stop still signalled would end the next worker's loop after a single evaluation.
  m_stop.Lock(0);  // reset
  if (m_state == &CStateFrameDrop::Instance()) {
    // Every stream stops dropping, not only the first.
    for (int32_t stream = 0; stream < StreamCount(); ++stream) StopDropping(stream);
    // With degrading on, this moves to the upgrade state, so the next block also restores the bit
    // rate after a frame drop.
    LeaveFrameDrop();
  }
  if (m_degradeQuality &&
      (m_state == &CStateDegradeQuality::Instance() || m_state == &CStateUpgradeQuailty::Instance())) {
    m_config->SetVideoBitrate(0, ConfiguredBitrate(0));
    if (m_preserveFrameQuality) m_config->SetFrameRatePercent(0, 100);
  }
  if (m_state != &CStateStart::Instance()) {
    m_state = &CStateStart::Instance();
    m_interval = 1000;
  }
  m_sink->FileLog(u"AutoAdjust feature is disabled");
}

DWORD CAutoAdjust::ThreadProc() {
  m_sink->FileLog(u"AutoAdjust feature is enabled");
  for (bool timedOut = true; timedOut;) {
    // The first evaluation runs before any wait, and the interval is read after it, so a change
    // made by a state applies at once.
    Evaluate();
    m_stop.Lock(m_interval);
    timedOut = m_stop.TimedOut();
  }
  // Stopped: only the stop request is left to answer.
  for (;;) {
    const DWORD code = GetRequest();
    // CallWorker waits for an answer, so other requests are refused rather than left pending,
    // until the stop request arrives.
    Reply(code == kStopRequest ? 0 : E_NOTIMPL);
    if (code == kStopRequest) return 0;
  }
}

// At least one, so stream 0 is evaluated even without configured outputs; its configured rate is
// then 0.
int32_t CAutoAdjust::StreamCount() const { return std::max<int32_t>(1, int32_t(m_settings.videoinfo.outputs.size())); }

int32_t CAutoAdjust::ConfiguredBitrate(int32_t stream) const {
  const auto& outputs = m_settings.videoinfo.outputs;
  return stream < int32_t(outputs.size()) ? int32_t(outputs[size_t(stream)].bitrate) : 0;
}

void CAutoAdjust::Evaluate() {
  if (!m_statistics) return;
  StatisticsTable table;
  m_statistics->GetStatistics(table);
  // All records are refreshed before any stream is judged, because one stream index is weighed
  // over every server. Records of an inactive server keep old figures, which the active flag
  // hides.
  for (auto& [url, server] : m_servers) {
    const ConnectionStatistics none;
    const auto found = table.find(url);
    const ConnectionStatistics& entry = found == table.end() ? none : found->second;
    server.active = entry.serverState == 1;
    if (!server.active) continue;
    for (StreamRecord& record : server.streams) {
      const auto stream = entry.streams.find(record.name);
      record.valid = stream != entry.streams.end() && stream->second.streamState == 0;
      const StreamStatistics values = record.valid ? stream->second : StreamStatistics();
      record.bufferedTime = record.valid ? values.bufferedTime : 0;
      record.queuedBytes = values.queuedBytes;
      record.growth = values.bufferGrowth;
      record.upstreamRate = values.upstreamRate;
    }
  }
  for (int32_t stream = 0; stream < StreamCount(); ++stream) {
    // Between the two thresholds nothing happens, except during an upgrade: a buffer of 0.05 s
    // must still reach UpgradeStep so that it can step back. A state change made for one stream
    // already applies to the next in this pass.
    m_current = AggregateOf(stream);
    if (m_current.bufferedTime >= m_maxBuffer)
      m_state->OnCongested(*this, stream);
    else if (m_current.bufferedTime <= kEmptyBuffer)
      m_state->OnClear(*this, stream);
    else if (m_state == &CStateUpgradeQuailty::Instance() && m_upgrading)
      m_state->OnClear(*this, stream);
  }
}

// Takes the worst case over the servers: longest buffer, largest queue, slowest upstream. Dividing
// bytes by 125 gives kilobits, so 56250 bytes are 450. Without a valid record the buffered time
// stays 0 and the stream counts as clear.
CAutoAdjust::Aggregate CAutoAdjust::AggregateOf(int32_t stream) const {
  Aggregate aggregate;
  bool any = false;
  for (const auto& [url, server] : m_servers) {
    if (!server.active || stream >= int32_t(server.streams.size())) continue;
    const StreamRecord& record = server.streams[size_t(stream)];
    if (!record.valid) continue;
    aggregate.bufferedTime = std::max(aggregate.bufferedTime, record.bufferedTime);
    aggregate.queuedKilobits = std::max(aggregate.queuedKilobits, record.queuedBytes / 125);
    aggregate.upstreamKbps = any ? std::min(aggregate.upstreamKbps, record.upstreamRate / 125) : record.upstreamRate / 125;
    any = true;
  }
  return aggregate;
}

void CAutoAdjust::SetRate(int32_t stream, int32_t kbps) {
  m_config->SetVideoBitrate(stream, kbps);
  if (!m_preserveFrameQuality) return;
  const int32_t configured = ConfiguredBitrate(stream);
  // 350 of a configured 800 kbit/s gives 43 percent, rounded down. A configured rate of 0 gives
  // 100 and avoids the division.
  m_config->SetFrameRatePercent(stream, kbps > configured || configured == 0 ? 100 : kbps * 100 / configured);
}

// For other codecs kFiveSeconds leaves the interval as it was. A caller that wants a step's own
// interval to stand must call this before the step.
void CAutoAdjust::SetState(CAutoAdjustState& state, IntervalRule rule) {
  m_state = &state;
  if (rule == kOneSecond)
    m_interval = 1000;
  else if (m_settings.videoinfo.videoCodec == 1 || m_settings.videoinfo.videoCodec == 2)
    m_interval = 5000;
}

bool CAutoAdjust::DegradeStep(int32_t stream) {
  m_upgrading = m_probing = false;
  m_waited = 0;
  m_ramp = 0;
  int32_t current = 0;
  m_config->GetVideoBitrate(stream, &current);
  // The backlog is to drain in four times the buffered time: 450 kilobits at 1.5 s over 6 s take
  // 75 kbit/s from the upstream rate.
  const double seconds = m_current.bufferedTime * 4;
  const int32_t drain = int32_t(m_current.queuedKilobits / seconds);
  int32_t target = m_current.upstreamKbps - drain;
  if (m_settings.audioEnabled) target -= m_settings.audioBitrate;
  if (target < m_minVideoBitrate) {
    // With enough upstream for the minimum, the first shortfall only lowers the rate to it. The
    // next one finds current already there and gives up.
    if (current > m_minVideoBitrate) SetRate(stream, m_minVideoBitrate);
    if (m_current.upstreamKbps < m_minVideoBitrate || current == m_minVideoBitrate) {
      m_sink->DisplayLog(
          u"AutoAdjust: Video Bitrate required for current available upstream bandwidth is less than Minimum Video "
          u"Bitrate value.");
      m_sink->DisplayLog(u"AutoAdjust: Switching to frame drop.");
      return false;
    }
  } else if (target <= current) {
    SetRate(stream, target);
  }
  // The next look comes when the backlog should be gone, capped at 30 s, which a buffer of 7.5 s
  // reaches.
  m_interval = std::min<DWORD>(DWORD(seconds * 1000), kLongestInterval);
  return true;
}

bool CAutoAdjust::UpgradeStep(int32_t stream) {
  const int32_t configured = ConfiguredBitrate(stream);
  int32_t current = 0;
  m_config->GetVideoBitrate(stream, &current);
  if (current >= configured) return false;
  const bool empty = m_current.bufferedTime == 0;
  // After a step back, six empty evaluations at 10 s add up to the hold time; the next one starts
  // a new ramp from the current rate.
  if (m_waited >= kHoldTime && empty) {
    m_upgrading = m_probing = false;
    m_waited = 0;
  }
  if (m_probing && empty) {
    m_waited += m_interval;
    m_interval = kStepTime;
    return true;
  }
  // Computed from the ramp's base, not the current rate, so rounding does not add up. From 300
  // towards 800 the steps are 350, 400, 450; the tenth gives the configured rate itself.
  const auto rampRate = [&] { return m_rampBase + int32_t(std::trunc(Factor(m_ramp) * (configured - m_rampBase))); };
  if (m_upgrading && m_current.bufferedTime >= kEmptyBuffer) {
    // The last step was too much.
    if (m_ramp > 0) {
      --m_ramp;
      SetRate(stream, rampRate());
      m_probing = true;
      m_waited = 0;
    }
    m_interval = kStepTime;
    return true;
  }
  if (m_ramp < 10) {
    if (!m_upgrading) {
      m_upgrading = true;
      m_probing = false;
      m_rampBase = current;
      m_waited = 0;
      m_ramp = 0;
    }
    ++m_ramp;
    SetRate(stream, rampRate());
  }
  m_interval = kStepTime;
  return true;
}

void CAutoAdjust::SendDrop(const std::string& url, StreamRecord& record, bool drop) {
  if (!m_statistics) return;
  // Through the owner: the stream may be closed on another thread at any time.
  if (!m_statistics->SetFrameDrop(url, record.name, drop ? 0 : 1, 0)) return;
  // Set only after the command was accepted, so FrameDropControl tries a refused one again at the
  // next evaluation.
  record.dropping = drop;
  char text[2048];
  std::snprintf(text, sizeof text, "Auto Adjust: %sDrop Frame Command sent for stream %s being published to server %s",
                drop ? "" : "Stop ", record.name.c_str(), url.c_str());
  m_sink->DisplayLog(Utf8ToUtf16(text));
}

void CAutoAdjust::FrameDropControl(int32_t stream) {
  for (auto& [url, server] : m_servers) {
    if (!server.active || stream >= int32_t(server.streams.size())) continue;
    StreamRecord& record = server.streams[size_t(stream)];
    if (!record.valid) continue;
    // Judged per server, not by the aggregate: a server that has recovered stops dropping while a
    // slower one goes on.
    const bool congested = std::trunc(record.bufferedTime) >= m_maxBuffer;
    if (congested != record.dropping) SendDrop(url, record, congested);
  }
}

void CAutoAdjust::StopDropping(int32_t stream) {
  for (auto& [url, server] : m_servers) {
    if (!server.active || stream >= int32_t(server.streams.size())) continue;
    StreamRecord& record = server.streams[size_t(stream)];
    if (record.valid && record.dropping) SendDrop(url, record, false);
  }
}

void CAutoAdjust::LeaveFrameDrop() {
  if (m_degradeQuality)
    SetState(CStateUpgradeQuailty::Instance(), kFiveSeconds);
  else
    SetState(CStateStart::Instance(), kOneSecond);
}

}  // namespace publish
