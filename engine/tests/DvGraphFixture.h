#pragma once
// An engine over the DV test devices with the DV stand-ins registered: a PAL camcorder that
// delivers DV with a 48 kHz tone ("DV Camcorder", chosen for both media at 720x576 and 25 fps), a
// PAL camera and a camera under the tape device's name.
#include <memory>

#include "engine/testsupport/DvStandIns.h"
#include "engine/tests/SourceGraphFixture.h"

namespace lvtest {

inline constexpr char16_t kCamcorder[] = u"DV Camcorder";
inline constexpr char16_t kPalCamera[] = u"PAL Camera";
inline constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";

class DvGraphTest : public SourceGraphTest {
 protected:
  DvGraphTest() {
    DvTestSettings dv;
    dv.toneRate = 48000;
    dv.intervalMs = 40;
    AddDvCamera(kCamcorder, dv);
    AddCamera(kPalCamera, CameraProfile({MEDIASUBTYPE_I420}, {720, 576}));
    AddCamera(kTapeDevice, CameraProfile({MEDIASUBTYPE_YUY2}, {720, 576}));
    settings.videoinfo.videodevice = kCamcorder;
    settings.audiodevice = kCamcorder;
    settings.videoinfo.captureWidth = 720;
    settings.videoinfo.captureHeight = 576;
    settings.videoinfo.frameRate = 25;
  }
  ~DvGraphTest() override {
    // The stand-ins' classes go once the engine and its graph are gone.
    if (control) StopGraph();
    control.Reset();
    DestroyVendaroCore(core);
    core = nullptr;
  }

  std::unique_ptr<DvStandIns> standIns = std::make_unique<DvStandIns>();
};

}  // namespace lvtest
