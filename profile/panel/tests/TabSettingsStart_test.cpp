// The panel's start: the template, the preset list from the presets file, the page list, the
// ranges, and the keys and messages that must not close it.
#include <gtest/gtest.h>

#include "profile/panel/TabSettings.h"
#include "profile/panel/testsupport/FakeTabSettingsOwner.h"

namespace {

TEST(TabSettingsStart, IsTheTemplatesSizeInPixels) {
  FakeTabSettingsOwner owner;
  CTabSettings panel(owner);
  const QRect expected = DialogUnitsToPixels(QRect(0, 0, 635, 219), panel.BaseUnits());
  EXPECT_EQ(panel.size(), expected.size());
}

}  // namespace
