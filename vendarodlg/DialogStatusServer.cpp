/*
 * Builds the page from a dialog template and turns the connection statistics of two servers into
 * six texts for its controls. UpdateStatistics is the one writer of m_texts, and
 * GetPublishingStatistics lays out those stored texts, so the block repeats the figures last shown
 * instead of reading newer ones. Controls and texts share the index server * 3 + column, with the
 * primary in 0 to 2 and the backup in 3 to 5.
 */
#include "vendarodlg/DialogStatusServer.h"


#include "media/framework/TextFunctions.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideFormat.h"
#include "vendarodlg/ServerFigures.h"
#include "vendarodlg/SettingsDialog.h"

namespace {
// Bandwidth, buffer and frame drops of the primary, then of the backup.
constexpr int kControls[6] = {1216, 1217, 1221, 1218, 1219, 1222};
constexpr int kColumnX[3] = {60, 120, 180};

// Built on the first call and then shared, because the loops below can't be written as a plain
// constant.
const DialogTemplate& Template() {
  static const DialogTemplate dialog = [] {
    DialogTemplate made{257, u"", 292, 171, u"MS Shell Dlg", 8, WS_CHILD, {}};
    const auto text = [&made](int id, std::u16string_view words, int x, int y, int cx) {
      made.controls.push_back({&MakeStaticNoWrap, id, words, x, y, cx, 9, 0});
    };
    const char16_t* headings[3] = {u"Bandwidth", u"Buffer", u"Frame Drops"};
    for (int column = 0; column < 3; ++column) text(IDC_STATIC, headings[column], kColumnX[column], 10, 56);
    const char16_t* servers[2] = {u"Primary", u"Backup"};
    for (int server = 0; server < 2; ++server) {
      const int y = 24 + 14 * server;
      text(IDC_STATIC, servers[server], 8, y, 48);
      // The backup's frame drops, server 1 and column 2, take kControls[5], which is 1222, in the
      // row at y 38.
      for (int column = 0; column < 3; ++column) text(kControls[server * 3 + column], u"", kColumnX[column], y, 56);
    }
    return made;
  }();
  return dialog;
}
}  // namespace

DialogStatusServer::DialogStatusServer(QWidget* parent) : StatusPanel(Template(), parent) {}

void DialogStatusServer::UpdateStatistics(StatusPanelOwner* owner, const publish::StatisticsTable& servers) {
  if (owner == nullptr) return;
  const std::u16string urls[2] = {owner->PrimaryServerUrl(), owner->BackupServerUrl()};
  for (int server = 0; server < 2; ++server) {
    // The figures are looked up by the server's address as narrow text, so the owner's addresses
    // must match those in the table.
    const ServerFigures figures = ServerFigures::Of(servers, StringToNarrow(urls[server]));
    m_texts[server * 3] = FormatUtf16(u"%u Kbps", figures.bandwidth);
    m_texts[server * 3 + 1] = FormatUtf16(u"%4.2f Sec ", figures.buffer);
    m_texts[server * 3 + 2] = FormatUtf16(u"%u", figures.drops);
  }
  for (int i = 0; i < 6; ++i) SetWindowText(GetDlgItem(kControls[i]), m_texts[i]);
}

// Before the first update the six texts are empty and the block has only its headings and labels.
std::u16string DialogStatusServer::GetPublishingStatistics(Texts& texts) const {
  texts = m_texts;
  const auto line = [](const char16_t* label, const std::u16string& bandwidth, const std::u16string& buffer,
                       const std::u16string& drops) {
    // The labels are eight characters wide and the texts are padded on the left, so the rows line
    // up. The space after "Sec" counts too: "12.50 Sec " fills its ten places exactly.
    return FormatUtf16(u"%s%10ls  %10ls  %8ls\r\n", label, bandwidth.c_str(), buffer.c_str(), drops.c_str());
  };
  return u"\r\n================= Publishing Statistics ===================\r\n" +
         line(u"        ", u"Bandwidth", u"Buffer ", u"Frame Drops") + line(u"Primary:", m_texts[0], m_texts[1], m_texts[2]) +
         line(u"Backup :", m_texts[3], m_texts[4], m_texts[5]) +
         u"===========================================================\r\n" + u"\r\n";
}
