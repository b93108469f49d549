// Shows the encoder window's settings dialogs as real windows, grabs each from the screen (under
// Xvfb) and saves the pictures in the folder given. Exits with 1 when a window is not shown or the
// screen does not show what it painted inside its region.
#include "platform/ui/testsupport/WindowShot.h"
#include "vendarodlg/DialogAdvanced.h"
#include "vendarodlg/DialogAdvancedH264.h"
#include "vendarodlg/DialogAutoAdjust.h"
#include "vendarodlg/DialogMetadata.h"
#include "vendarodlg/DialogTimecode.h"

namespace {

WindowShots g_shots;

void Shoot(QWidget& window, const char* name) {
  window.show();
  g_shots.Shoot(window, name);
  window.hide();
}

struct Device : TimecodeDialogOwner {
  bool IsDeviceTimecodeSupported() override { return true; }
  bool IsTimecodeBurnSupported() override { return true; }
  bool IsVideoDeviceDV() override { return false; }
};

void SettingsDialogs() {
  DialogAdvanced vp6;
  vp6.m_keyframeFrequency = 4;
  vp6.m_quality = 2;
  vp6.m_datarateWindow = 2;
  vp6.m_cpuUsage = 3;
  Shoot(vp6, "advanced-vp6");

  DialogAdvancedH264 h264;
  Shoot(h264, "advanced-h264");

  DialogAutoAdjust degrade;
  degrade.m_maxBuffer.assign(1, u'3');
  degrade.m_degradeQuality = true;
  for (const char16_t* bitrate : {u"300", u"500", u"700"}) degrade.AddBitrate(bitrate);
  Shoot(degrade, "auto-adjust-degrade");

  DialogAutoAdjust drop;
  drop.m_maxBuffer.assign(1, u'1');
  drop.m_dropFrames = true;
  Shoot(drop, "auto-adjust-drop-frames");

  Device device;
  DialogTimecode timecode(&device);
  timecode.m_deviceTimecode = true;
  timecode.m_burn = true;
  timecode.m_frameInterval = 14;
  timecode.m_row = 0;
  timecode.m_column = 2;
  Shoot(timecode, "timecode-burn");
}

// The page with more rows than fit, scrolled part way.
void MetadataPage() {
  vendarodlg::MetadataMap entries;
  const char16_t* names[] = {u"Title", u"author", u"copyright", u"description", u"keywords", u"rating", u"venue",
                             u"camera", u"director", u"episode", u"language", u"season"};
  for (const char16_t* name : names) vendarodlg::InsertMetadataEntry(entries, name, std::u16string(u"value of ") + name);
  vendarodlg::DialogMetadata page(nullptr);
  page.SetEntries(entries);
  page.List().ScrollTo(3);
  page.List().UpdateScrollBar();
  Shoot(page, "metadata-scrolled");
}

}  // namespace

int main(int argc, char** argv) {
  return RunWindowShots(argc, argv, g_shots, [] {
    SettingsDialogs();
    MetadataPage();
  });
}
