/*
 * Turns encoding statistics into texts, shows them in a grid for current and average values, and
 * keeps them as a text block for later retrieval. UpdateStatistics drives this: FillTexts formats
 * the numbers into m_current and m_average, DoDataExchange copies these to the controls, and
 * BuildBlock renders them for m_lastBlock. The grid is generated from tables of columns and
 * control ids, which creation and updating share. GetEncodingStatistics hands out stored texts and
 * computes nothing new.
 */
#include "vendarodlg/DialogStatusEncoding.h"

#include <algorithm>

#include "media/framework/DebugLog.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideFormat.h"
#include "vendarodlg/SettingsDialog.h"
#include "vendarodlg/StatisticsTime.h"

namespace {
// DoDataExchange reads this many stream entries from each Texts, so that array must be at least as
// long. The id tables and kRowNames also depend on this number.
constexpr int kShownStreams = 3;

// The controls of one part (current or average): the audio's time, bit rate and third text, and
// per shown stream the six texts in the order of StreamText.
struct PartControls {
  int audio[DialogStatusEncoding::kAudioTexts];
  int streams[kShownStreams][DialogStatusEncoding::kStreamTexts];
};
constexpr PartControls kCurrentControls{{1188, 1191, 1219},
                                        {{1187, 1190, 1217, 1218, 1193, 1196},
                                         {1189, 1192, 1220, 1323, 1195, 1314},
                                         {1212, 1214, 1227, 1324, 1215, 1315}}};
constexpr PartControls kAverageControls{{1201, 1204, 1222},
                                        {{1200, 1203, 1221, 1224, 1206, 1209},
                                         {1202, 1205, 1223, 1325, 1208, 1316},
                                         {1322, 1318, 1326, 1327, 1319, 1320}}};

// The screen's columns from the left: Duration, Bit Rate, input fps, input Drops, output Drops,
// output fps; each names the text it shows.
struct Column {
  int x, cx;
  DialogStatusEncoding::StreamText text;
  const char16_t* heading;
};
// Each text is found through its StreamText value, but AddPart places "Input" and "Output" by the
// indexes 2 and 4, and kAudioColumns holds indexes too. Reordering the columns means adjusting
// those.
constexpr Column kColumns[] = {{44, 42, DialogStatusEncoding::kTime, u"Duration"},
                               {88, 44, DialogStatusEncoding::kBitrate, u"Bit Rate"},
                               {136, 34, DialogStatusEncoding::kInputFps, u"fps"},
                               {172, 34, DialogStatusEncoding::kInputDrops, u"Drops"},
                               {214, 34, DialogStatusEncoding::kOutputDrops, u"Drops"},
                               {250, 34, DialogStatusEncoding::kOutputFps, u"fps"}};
// The audio's third text stands in the input Drops column.
constexpr int kAudioColumns[DialogStatusEncoding::kAudioTexts] = {0, 1, 3};
constexpr const char16_t* kRowNames[] = {u"Audio", u"Video 1", u"Video 2", u"Video 3"};

// Rows are 12 apart and start 32 below top. The part at 2 has its rows at 34, 46, 58 and 70 and,
// with a text height of 9, ends at 79, before the second part at 86; that one ends at 163 within
// the height of 169.
void AddPart(std::vector<ControlTemplate>& controls, int top, const char16_t* title, const PartControls& ids) {
  const auto text = [&controls](int id, std::u16string_view words, int x, int y, int cx) {
    controls.push_back({&MakeStaticNoWrap, id, words, x, y, cx, 9, 0});
  };
  text(IDC_STATIC, title, 6, top, 80);
  text(IDC_STATIC, u"Input", kColumns[2].x + 20, top + 10, 40);
  text(IDC_STATIC, u"Output", kColumns[4].x + 20, top + 10, 40);
  for (const Column& column : kColumns) text(IDC_STATIC, column.heading, column.x, top + 20, column.cx);
  for (int row = 0; row <= kShownStreams; ++row) {
    const int y = top + 32 + 12 * row;
    text(IDC_STATIC, kRowNames[row], 6, y, 36);
    if (row == 0) {
      for (int i = 0; i < DialogStatusEncoding::kAudioTexts; ++i) {
        const Column& column = kColumns[kAudioColumns[i]];
        text(ids.audio[i], u"", column.x, y, column.cx);
      }
      // The audio row must stop here, since row - 1 below would be -1.
      continue;
    }
    for (const Column& column : kColumns) text(ids.streams[row - 1][column.text], u"", column.x, y, column.cx);
  }
}

const DialogTemplate& Template() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const DialogTemplate dialog = [] {
    DialogTemplate made{256, u"", 288, 169, u"MS Shell Dlg", 8, WS_CHILD, {}};
    AddPart(made.controls, 2, u"Current", kCurrentControls);
    AddPart(made.controls, 86, u"Average", kAverageControls);
    return made;
  }();
  return dialog;
}

ryxcommon::DebugLog& TimesLog() {
  static ryxcommon::DebugLog log;
  // The comma expression lets a static initialiser open the log exactly once, on first use; the
  // result of Open is not looked at.
  static const bool opened = (log.Open("encodingstatistics.txt", u"Window", false), true);
  (void)opened;
  return log;
}
}  // namespace

DialogStatusEncoding::DialogStatusEncoding(QWidget* parent) : StatusPanel(Template(), parent) {
  Reset();
}

std::u16string DialogStatusEncoding::FormatDuration(int32_t milliseconds) { return FormatStatisticsTime(milliseconds); }

// A stream count of 1 with empty texts is the idle state. The stored block is emptied as well, so
// GetEncodingStatistics returns an empty string until the next update.
void DialogStatusEncoding::Reset() {
  m_streamCount = 1;
  m_current = {};
  m_average = {};
  m_lastBlock.clear();
  DoDataExchange();
}

void DialogStatusEncoding::UpdateStatistics(StatusPanelOwner* owner, const EncodingStatistics* statistics) {
  // Without an owner or statistics the previous texts stay on screen and in the block.
  if (owner == nullptr || statistics == nullptr) return;
  const bool video = owner->IsVideoChecked();
  const bool audio = owner->IsAudioChecked();
  // Set before FillTexts and BuildBlock, which both take the number of streams from this member.
  m_streamCount = statistics->streamCount;
  FillTexts(m_current, statistics->current, video, audio);
  FillTexts(m_average, statistics->average, video, audio);
  DoDataExchange();
  m_lastBlock = BuildBlock();
}

// Streams past the count are not touched here; Reset is what empties them. A count of zero or less
// changes nothing.
void DialogStatusEncoding::FillTexts(Texts& texts, const StreamStatistics* entries, bool video, bool audio) const {
  for (int i = 0; i < std::min(m_streamCount, kMaxStreams); ++i) {
    const StreamStatistics& e = entries[i];
    // Negative times count as zero, both in the log and in the texts.
    const int32_t videoTime = std::max<int32_t>(e.videoTime, 0);
    const int32_t audioTime = std::max<int32_t>(e.audioTime, 0);
    TimesLog().Printf("Video Time=%f, Audio Time=%f", videoTime / 1000.0, audioTime / 1000.0);
    // A part has one set of audio texts for all its streams, so each pass replaces it and the
    // values of the last stream remain. If audio is not checked the texts stay empty.
    texts.audio = {};
    if (audio) {
      texts.audio[kAudioTime] = FormatDuration(audioTime);
      texts.audio[kAudioBitrate] = FormatUtf16(u"%u Kbps", e.audioBitrate);
    }
    auto& stream = texts.streams[i];
    stream = {};
    if (video) {
      stream[kTime] = FormatDuration(videoTime);
      stream[kBitrate] = FormatUtf16(u"%u Kbps", e.videoBitrate);
      stream[kInputDrops] = FormatUtf16(u"%u", e.droppedFrames);
      stream[kInputFps] = FormatUtf16(u"%4.2f", e.controllerFrameRate);
      stream[kOutputDrops] = FormatUtf16(u"%u", e.muxDroppedFrames);
      stream[kOutputFps] = FormatUtf16(u"%4.2f", e.muxFrameRate);
    }
  }
}

// Copies one way, from the stored texts to the controls. All the shown rows are written whatever
// the stream count, so empty texts blank their controls.
void DialogStatusEncoding::DoDataExchange() {
  for (const auto& [texts, ids] : {std::pair{&m_current, &kCurrentControls}, std::pair{&m_average, &kAverageControls}}) {
    for (int i = 0; i < kAudioTexts; ++i) SetWindowText(GetDlgItem(ids->audio[i]), texts->audio[i]);
    for (int row = 0; row < kShownStreams; ++row) {
      for (int i = 0; i < kStreamTexts; ++i) SetWindowText(GetDlgItem(ids->streams[row][i]), texts->streams[row][i]);
    }
  }
}

std::u16string DialogStatusEncoding::BuildBlock() const {
  // The count comes from the statistics unchecked, so it is bounded here before it indexes the
  // stream array.
  const int streams = std::clamp(m_streamCount, 0, kMaxStreams);
  // Used for both parts. In the block Drops stands before fps on the input and the output side,
  // unlike the screen, so the headings and the arguments below must change together.
  const std::u16string heads = FormatUtf16(u"%44s %19s\r\n", u"Input", u"Output") +
                               FormatUtf16(u"        %10s  %10s  %8s  %7s  %8s  %7s\r\n", u"Time ", u"Bit Rate ",
                                           u"Drops ", u"fps ", u"Drops ", u"fps ");
  const auto lines = [streams](const Texts& texts) {
    std::u16string part = FormatUtf16(u"Audio  :%10s   %10s   %8s\r\n", texts.audio[kAudioTime].c_str(),
                                      texts.audio[kAudioBitrate].c_str(), texts.audio[kAudioThird].c_str());
    for (int i = 0; i < streams; ++i) {
      const auto& s = texts.streams[i];
      part += FormatUtf16(u"Video %d:%10s  %10s  %8s  %7s  %8s  %7s\r\n", i + 1, s[kTime].c_str(), s[kBitrate].c_str(),
                          s[kInputDrops].c_str(), s[kInputFps].c_str(), s[kOutputDrops].c_str(),
                          s[kOutputFps].c_str());
    }
    return part;
  };
  return u"\r\n\r\n================== Encoding Statistics ====================\r\n"
         u"                        Current                         \r\n" +
         heads + lines(m_current) + u"\r\n" + u"                        Average                          \r\n" + heads +
         lines(m_average) + u"===========================================================\r\n" + u"\r\n";
}

// The separate texts are averages only, while the returned block holds both parts as of the last
// update. Entries of the caller's structure past streamCount are left as they were.
std::u16string DialogStatusEncoding::GetEncodingStatistics(StatisticsTexts& texts) const {
  texts.streamCount = std::clamp(m_streamCount, 0, kMaxStreams);
  for (int i = 0; i < texts.streamCount; ++i) {
    const auto& s = m_average.streams[i];
    // The order follows the fields of the target, with fps before drops, and differs from that of
    // the block.
    texts.streams[i] = {s[kTime], s[kBitrate], s[kInputFps], s[kInputDrops], s[kOutputFps], s[kOutputDrops]};
  }
  texts.audioTime = m_average.audio[kAudioTime];
  texts.audioBitrate = m_average.audio[kAudioBitrate];
  return m_lastBlock;
}
