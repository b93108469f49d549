// Our own device pages in the property sheet: the V4L2 page over a stand-in device through the
// control seam, and the ALSA page over ALSA's "null" device, which has no capture mixer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "media/capture/AlsaSource.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "vendarodlg/OlePropSheet.h"
#include "vendarodlg/tests/TestPropertyPages.h"

namespace {

// Each test runs inside its own CoInitialize and CoUninitialize pair. The tests keep sheets and
// objects as locals, so these are released when the test body ends, before TearDown closes COM.
class DevicePagesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

struct SpinCase {
  const char* name;
  int minimum, maximum, step, value;
};

TEST_F(DevicePagesTest, V4l2PageListsTheControlsWithTheirRangesAndWritesAChangedValue) {
  FakeV4l2Device device;
  ComPtr<IUnknown> camera;
  camera.Attach(MakeV4l2Object(device));
  COlePropSheet sheet(u"Settings");
  ASSERT_TRUE(sheet.AddPagesOf(camera.get()));
  ASSERT_EQ(sheet.GetPageCount(), 1);
  EXPECT_EQ(sheet.GetPage(0)->Caption(), u"Video Controls");
  sheet.OnInitDialog();
  COlePropPage* page = sheet.GetPage(0);

  // The numbers mirror what FakeV4l2Device offers. Contrast shows that the driver's step of 5
  // reaches the spin box, and Gain, a menu control in the device, is expected as a plain 0 to 3
  // spin box.
  const SpinCase spins[] = {{"Brightness", 0, 255, 1, 128}, {"Contrast", 0, 100, 5, 50}, {"Gain", 0, 3, 1, 1}};
  for (const SpinCase& c : spins) {
    SCOPED_TRACE(c.name);
    auto* spin = page->findChild<QSpinBox*>(c.name);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), c.minimum);
    EXPECT_EQ(spin->maximum(), c.maximum);
    EXPECT_EQ(spin->singleStep(), c.step);
    EXPECT_EQ(spin->value(), c.value);
  }
  auto* balance = page->findChild<QCheckBox*>("White Balance, Automatic");
  ASSERT_NE(balance, nullptr);
  EXPECT_TRUE(balance->isChecked());
  EXPECT_EQ(page->findChild<QWidget*>("Hue"), nullptr);  // disabled by the driver
  QStringList labels;
  for (QLabel* label : page->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Brightness (0 to 255)")) << labels.join(", ").toStdString();
  // Filling the page from the device must not count as a change, so no write may have reached the
  // device yet.
  EXPECT_TRUE(device.sets.empty());

  // A change makes the page dirty, which the sheet applies at once: one S_CTRL with the value.
  page->findChild<QSpinBox*>("Brightness")->setValue(200);
  ASSERT_EQ(device.sets.size(), 1u);
  EXPECT_EQ(device.sets[0].id, unsigned(V4L2_CID_BRIGHTNESS));
  EXPECT_EQ(device.sets[0].value, 200);
  EXPECT_EQ(device.values[0], 200);
  balance->setChecked(false);
  ASSERT_EQ(device.sets.size(), 2u);
  EXPECT_EQ(device.sets[1].id, unsigned(V4L2_CID_AUTO_WHITE_BALANCE));
  EXPECT_EQ(device.sets[1].value, 0);
  // Leaving the page applies it again; what was written is not written twice.
  EXPECT_TRUE(page->OnKillActive());
  EXPECT_EQ(device.sets.size(), 2u);
}

TEST_F(DevicePagesTest, APageWhoseObjectIsNoDeviceIsDropped) {
  ComPtr<IUnknown> object;
  // This object offers the page list but no device interface, so both pages are created for
  // something they cannot work with. AddPagesOf must then report that nothing was added, without
  // throwing.
  object.Attach(MakePagesObject({CLSID_V4l2ControlsPage, CLSID_AlsaMixerPage}));
  COlePropSheet sheet(u"Settings");
  EXPECT_FALSE(sheet.AddPagesOf(object.get()));
  EXPECT_EQ(sheet.GetPageCount(), 0);
}

TEST_F(DevicePagesTest, AlsaPageOnADeviceWithoutCaptureMixerOpensEmpty) {
  ComPtr<IUnknown> source;
  // A machine whose ALSA setup cannot open the null device says nothing about the page, so the
  // test is skipped there instead of failing.
  if (FAILED(AlsaSource::CreateInstance(nullptr, IID_IUnknown, source.ppv(), "null", "null")))
    GTEST_SKIP() << "ALSA has no null device here";
  COlePropSheet sheet(u"Settings");
  ASSERT_TRUE(sheet.AddPagesOf(source.get()));
  ASSERT_EQ(sheet.GetPageCount(), 1);
  EXPECT_EQ(sheet.GetPage(0)->Caption(), u"Audio Capture Mixer");
  EXPECT_NO_THROW(sheet.OnInitDialog());
  COlePropPage* page = sheet.GetPage(0);
  EXPECT_TRUE(page->HasWindow());
  // Without a mixer the page still gets a window, but the only content expected is a label that
  // says why it is empty.
  EXPECT_TRUE(page->findChildren<QSpinBox*>().isEmpty());
  EXPECT_TRUE(page->findChildren<QCheckBox*>().isEmpty());
  auto* note = page->findChild<QLabel*>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "This sound card has no capture mixer.");
  // Leaving a page with nothing to apply must still succeed.
  EXPECT_TRUE(page->OnKillActive());
}

}  // namespace
