// The console's usage-statistics calls: the session's start and the end-of-encoding figures.
#include <algorithm>

#include "media/framework/TextFunctions.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideFormat.h"
#include "vendarodlg/ServerFigures.h"
#include "vendarodlg/StatisticsTime.h"
#include "vendarocmd/VendaroCmd.h"

void CVendaroCmd::StartUsageSession() {
  UTInitialize("LVQE", 1, StringToNarrow(m_moduleFolder).c_str());
  // The opt-in is asked for after the initialization, and any answer but 1 leaves without a
  // session or a launch event.
  if (UTGetOptIn() != 1) return;
  m_usageReporter.StartSession();
  m_usageReporter.LogEvent(u"ON_LAUNCH", u"LAUNCH_TYPE", u"CMD_MODE");
}

void CVendaroCmd::ReportUsageStatistics() {
  // PrintStatistics sets both flags, so a session that ended before its first figures reports
  // nothing.
  if (m_encodingKept) ReportEncodingUsage();
  if (m_publishingKept) ReportPublishingUsage();
}

void CVendaroCmd::ReportEncodingUsage() {
  StatisticsTexts texts;
  texts.streamCount = std::clamp<int>(m_keptEncoding.streamCount, 0, StatisticsTexts::kMaxStreams);
  for (int i = 0; i < texts.streamCount; ++i) {
    // The averages are reported, not the current figures.
    const StreamStatistics& e = m_keptEncoding.average[i];
    // The order differs from the console rows: here the mux frame rate comes before the mux drops.
    texts.streams[i] = {FormatStatisticsTime(e.videoTime),          FormatUtf16(u"%ld", e.videoBitrate),
                        FormatUtf16(u"%lf", e.controllerFrameRate), FormatUtf16(u"%ld", e.droppedFrames),
                        FormatUtf16(u"%lf", e.muxFrameRate), FormatUtf16(u"%ld", e.muxDroppedFrames)};
  }
  // Guards the index below, which would be -1 without streams. As in the console block, the last
  // stream supplies the audio figures.
  if (texts.streamCount != 0) {
    const StreamStatistics& last = m_keptEncoding.average[texts.streamCount - 1];
    texts.audioTime = FormatStatisticsTime(last.audioTime);
    texts.audioBitrate = FormatUtf16(u"%ld", last.audioBitrate);
  }
  m_usageReporter.ReportEncodingStatistics(texts);
}

void CVendaroCmd::ReportPublishingUsage() {
  // Three texts per server, primary first, so the backup's buffer is at 1 * 3 + 1 = 4. A server
  // without valid figures keeps these zeros.
  std::array<std::u16string, 6> texts = {u"0", u"0.00", u"0", u"0", u"0.00", u"0"};
  const std::u16string* urls[] = {&m_settings.primaryUrl, &m_settings.backupUrl};
  for (int server = 0; server < 2; ++server) {
    const ServerFigures figures = ServerFigures::Of(m_keptPublishing, StringToNarrow(*urls[server]));
    if (!figures.valid) continue;
    texts[server * 3] = FormatUtf16(u"%u", figures.bandwidth);
    texts[server * 3 + 1] = FormatUtf16(u"%lf", figures.buffer);
    texts[server * 3 + 2] = FormatUtf16(u"%d", figures.drops);
  }
  m_usageReporter.ReportPublishingStatistics(texts);
}
