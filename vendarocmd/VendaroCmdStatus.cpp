// The statistics block kept at the bottom of the console while the session encodes, and its state
// line.
#include <algorithm>

#include "engine/ICoreSettings.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "publish/output/IConnectionConfig.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarodlg/ServerFigures.h"
#include "vendarodlg/StatisticsTime.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/OutputStates.h"

namespace {

// A line longer than the console, with its line break, would wrap and throw the erase off.
std::u16string Cut(const std::u16string& line, int width) {
  // The line break counts towards the size here. At width 80, a line of 81 characters including
  // its break keeps 79 of them and gets a new break, so the visible text ends one column short of
  // the edge. A width of 0 leaves just the break.
  if (int(line.size()) <= width) return line;
  return line.substr(0, std::max(width - 1, 0)) + u"\r\n";
}

// One row's figures as finished text. BuildStatisticsBlock fills the fields by position: the input
// pair comes from the controller frame rate and dropped frames, the output pair from the mux
// figures with drops before fps.
struct StreamTexts {
  std::u16string time, bitrate, inputFps, inputDrops, outputDrops, outputFps;
};

}  // namespace

// Returns the whole block as one text and sets lineCount to the number of lines added. The height
// depends on just the stream count and on whether servers is given: 15 lines plus two per stream,
// and five more for publishing, so two published streams give 24.
std::u16string CVendaroCmd::BuildStatisticsBlock(const EncodingStatistics& statistics,
                                                 const publish::StatisticsTable* servers, int width, int& lineCount) {
  const ConsoleSettings& s = m_settings;
  // The clamped count sizes the rows and bounds the index into both the current and the average
  // entries.
  const int streams = std::clamp<int>(statistics.streamCount, 0, 10);
  std::u16string block;
  // Every line has to go in through here. DrawStatisticsBlock later erases by this count, so text
  // appended straight to the block would leave old lines on the screen.
  const auto add = [&](const std::u16string& line) {
    block += Cut(line, width);
    ++lineCount;
  };
  lineCount = 0;
  const auto addPart = [&](const StreamStatistics* entries) {
    // These are overwritten on each pass, so the audio row shows the last stream's figures. With
    // audio off or no streams they stay empty and the row is still printed.
    std::u16string audioTime;
    std::u16string audioBitrate;
    std::vector<StreamTexts> rows(streams);
    for (int i = 0; i < streams; ++i) {
      const StreamStatistics& e = entries[i];
      // With video off the row texts stay empty, but the video rows are printed all the same.
      if (s.videoEnabled)
        rows[i] = {FormatStatisticsTime(e.videoTime), FormatUtf16(u"%u Kbps", e.videoBitrate), FormatUtf16(u"%4.2f", e.controllerFrameRate),
                   FormatUtf16(u"%u", e.droppedFrames), FormatUtf16(u"%u", e.muxDroppedFrames),
                   FormatUtf16(u"%4.2f", e.muxFrameRate)};
      if (s.audioEnabled) {
        audioTime = FormatStatisticsTime(e.audioTime);
        audioBitrate = FormatUtf16(u"%u Kbps", e.audioBitrate);
      }
    }
    add(FormatUtf16(u"Audio  :%10s  %10s  %8s\r\n", audioTime.c_str(), audioBitrate.c_str(), u""));
    for (int i = 0; i < streams; ++i) {
      const StreamTexts& r = rows[i];
      add(FormatUtf16(u"Video %d:%10s  %10s  %7s  %8s  %8s  %7s\r\n", i + 1, r.time.c_str(), r.bitrate.c_str(),
                      r.inputFps.c_str(), r.inputDrops.c_str(), r.outputDrops.c_str(), r.outputFps.c_str()));
    }
  };
  const auto addHeads = [&] {
    // "Input" ends at column 44, between the input columns that end at 39 and 49; "Output" ends at
    // 64, between those ending at 59 and 68. Changing a width in the rows means changing these two
    // as well.
    add(FormatUtf16(u"%44s %19s\r\n", u"Input", u"Output"));
    add(FormatUtf16(u"        %10s  %10s  %7s  %8s  %8s  %7s\r\n", u"Time ", u"Bit Rate ", u"fps ", u"Drops ", u"Drops ",
                    u"fps "));
  };
  add(u"\r\n");
  add(u"\r\n");
  add(u"======================== Encoding Statistics ========================\r\n");
  add(u"                               Current                               \r\n");
  addHeads();
  addPart(statistics.current);
  add(u"\r\n");
  add(u"                               Average                               \r\n");
  addHeads();
  addPart(statistics.average);
  if (servers != nullptr) {
    add(u"\r\n");
    add(u"                             Publishing                               \r\n");
    add(FormatUtf16(u"        %10s  %10s  %8s\r\n", u"Bandwidth", u"Buffer ", u"Frame Drops"));
    // Both labels are eight characters wide, like the blank start of the heading. Both servers get
    // a row whether or not figures were found for their address, which keeps the block's height
    // steady.
    for (const auto& [label, url] : {std::pair{u"Primary:", s.primaryUrl}, std::pair{u"Backup :", s.backupUrl}}) {
      const ServerFigures figures = ServerFigures::Of(*servers, StringToNarrow(url));
      add(FormatUtf16(u"%s%10s  %10s  %8s\r\n", label, FormatUtf16(u"%u Kbps", figures.bandwidth).c_str(),
                      FormatUtf16(u"%4.2f Sec ", figures.buffer).c_str(), FormatUtf16(u"%u", figures.drops).c_str()));
    }
  }
  add(u"=====================================================================\r\n");
  add(u"\r\n");
  const std::u16string state = BuildStateLine();
  add(state.empty() ? u"\r\n" : state);
  return block;
}

void CVendaroCmd::PrintStatistics() {
  VDCore::ICoreSettings* core = EngineInterface<VDCore::ICoreSettings>();
  // Without the engine interface nothing is drawn, and the figures kept by an earlier call remain.
  if (core == nullptr) return;
  EncodingStatistics statistics;
  core->GetStatistics(&statistics);
  // Kept before any drawing, so ReportUsageStatistics has the latest figures even when the block
  // never reaches a console.
  m_keptEncoding = statistics;
  m_encodingKept = true;
  int width = 80;
  // Set again because a failed call may have changed the width.
  if (!GetConsoleWidth(width)) width = 80;
  publish::StatisticsTable servers;
  if (m_settings.publishingEnabled) {
    core->GetConnectionStates(servers);
    m_keptPublishing = servers;
    m_publishingKept = true;
  }
  int lineCount = 0;
  const std::u16string block =
      BuildStatisticsBlock(statistics, m_settings.publishingEnabled ? &servers : nullptr, width, lineCount);
  DrawStatisticsBlock(block, lineCount);
}

void CVendaroCmd::DrawStatisticsBlock(const std::u16string& block, int lineCount) {
  // Held over the erase, the write and the status members together, so other output under the same
  // lock cannot land between them and make the line count wrong.
  std::lock_guard<std::mutex> hold(m_consoleLock);
  // Asking for zero lines erases nothing and just tells whether the output is a console.
  if (!ClearConsoleLines(0)) {
    // Redirected output: kept for the log at the stop, never drawn.
    m_statusText = block;
    return;
  }
  if (m_statusShown) {
    // An unchanged block is left standing, and m_statusLines still fits it. Case is ignored in the
    // comparison.
    if (StringEqualsNoCase(block, m_statusText)) return;
    m_statusText = block;
    // The height of the block on the screen is needed here, not that of the new one: if a second
    // stream appears, 17 lines are erased and 19 written. So m_statusLines is updated only after
    // the write.
    if (!ClearConsoleLines(m_statusLines)) return;
  } else {
    m_statusText = block;
  }
  WriteToConsole(block);
  m_statusShown = true;
  m_statusLines = lineCount;
}

std::u16string CVendaroCmd::BuildStateLine() {
  const ConsoleSettings& s = m_settings;
  // The values are matched by position, so their order must follow the declaration of
  // OutputTargets.
  const OutputTargets targets{s.publishingEnabled, s.primaryUrl, s.backupUrl, s.streamNames, s.fileEnabled, s.outputFiles};
  return BuildStatusLine(ReadOutputStates(m_engine, targets), targets) + u"\n";
}
