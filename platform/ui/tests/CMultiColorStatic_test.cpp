/*
 * Tests the coloured text control on two levels: the layout function LayOutRuns on plain numbers,
 * then the control through its item calls and its painted pixels. The layout cases use no font, so
 * their origins are exact. The drawing test only compares where the colours lie, because glyph
 * sizes depend on the font in use.
 */
#include "platform/ui/CMultiColorStatic.h"

#include <gtest/gtest.h>

#include "platform/ui/testsupport/DarkParent.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

TEST(CMultiColorStaticLayout, RunsAreWrittenOneAfterAnotherAndWrap) {
  struct Case {
    const char* name;
    int client_width;
    std::vector<RunExtent> runs;
    std::vector<QPoint> origins;
  };
  // An extent is a width, a height and whether a line feed ends the run. In a client of 100, runs
  // of 30 + 30 + 39 = 99 share a line but 50 + 50 = 100 wraps, so a run has to end short of the
  // right edge. A run of 250 takes three lines of 10, which puts the next one at y = 30.
  const std::vector<Case> cases = {
      {"runs that fit share a line",
       100,
       {{30, 10, false}, {30, 10, false}, {39, 10, false}},
       {{0, 0}, {30, 0}, {60, 0}}},
      {"a run that does not fit after others starts at x = 0 on the next line",
       100,
       {{60, 10, false}, {60, 10, false}, {20, 10, false}},
       {{0, 0}, {0, 10}, {60, 10}}},
      {"a run that fills the line exactly starts the next line",
       100,
       {{50, 10, false}, {50, 10, false}},
       {{0, 0}, {0, 10}}},
      {"a run wider than the client wraps over its lines", 100, {{250, 10, false}, {10, 10, false}}, {{0, 0}, {0, 30}}},
      {"a line feed ends the line",
       100,
       {{20, 12, true}, {20, 12, false}, {20, 12, false}},
       {{0, 0}, {0, 12}, {20, 12}}},
      {"the step down is the height of the run that moves down",
       100,
       {{70, 10, false}, {70, 20, false}, {70, 10, false}},
       {{0, 0}, {0, 20}, {0, 30}}},
      {"the first run wraps without moving down first", 40, {{50, 10, false}, {10, 10, false}}, {{0, 0}, {0, 20}}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayOutRuns(c.runs, c.client_width), c.origins) << c.name;
}

TEST(CMultiColorStatic, ItemsAreSetGotAndRemovedByIndex) {
  CMultiColorStatic control;
  // Index 0 equals the count of an empty control, and SetItem appends there.
  EXPECT_EQ(control.SetItem(0, {u"Encoding", RGB(0xCC, 0xCC, 0xCC) | kRunBold, kButtonFaceBackground}), 1);
  EXPECT_EQ(control.AddText(u" started", RGB(0x80, 0xFF, 0x80), RGB(0, 0, 0)), 1);
  // Refused calls must leave the list alone: -1 lies below it, 3 would leave a gap after two
  // items, and an empty text is refused even at a valid index.
  EXPECT_EQ(control.SetItem(-1, {u"x"}), 0);
  EXPECT_EQ(control.SetItem(3, {u"x"}), 0);
  EXPECT_EQ(control.SetItem(1, {u""}), 0);
  EXPECT_EQ(control.Count(), 2);
  EXPECT_EQ(control.SetItem(1, {u" stopped", RGB(0xFF, 0x80, 0x80)}), 1);
  const ColoredTextRun run = control.GetItem(1);
  EXPECT_EQ(run.text, u" stopped");
  EXPECT_EQ(run.style, RGB(0xFF, 0x80, 0x80));
  // An index past the end gives a default run: no text, style 0 and the button-face background.
  const ColoredTextRun none = control.GetItem(2);
  EXPECT_TRUE(none.text.empty());
  EXPECT_EQ(none.style, 0u);
  EXPECT_EQ(none.background, kButtonFaceBackground);
  EXPECT_EQ(control.RemoveItem(2), 0);
  EXPECT_EQ(control.RemoveItem(0), 1);
  // Removing an item closes the gap, so the former item 1 is now found at 0.
  EXPECT_EQ(control.GetItem(0).text, u" stopped");
  control.AddItem({u"again"});
  control.RemoveAll();
  EXPECT_EQ(control.Count(), 0);
}

TEST(CMultiColorStatic, RunsAreDrawnInTheirColoursOnTheBackground) {
  DarkParent parent;
  CMultiColorStatic control(&parent);
  control.setGeometry(0, 0, 200, 30);
  control.SetBackgroundColor(RGB(0x2D, 0x2D, 0x2D));
  EXPECT_EQ(ColourAt(Grab(control), 199, 29), "#2D2D2D");
  constexpr COLORREF kRed = RGB(0xFF, 0, 0), kGreen = RGB(0, 0xFF, 0);
  control.AddText(u"Live", kRed | kRunBold, kButtonFaceBackground);
  control.AddText(u"Rec", kGreen, kButtonFaceBackground);
  const QImage image = Grab(control);
  // Both start outside what the loop can find, so a colour that is not painted fails the checks
  // below.
  int red_right = -1, green_left = 200;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) red_right = std::max(red_right, x);
      if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) green_left = std::min(green_left, x);
    }
  }
  ASSERT_GE(red_right, 0);
  EXPECT_LT(red_right, green_left);
  EXPECT_LT(green_left, 200);
  EXPECT_EQ(control.SetItem(0, {u"Live", kGreen}), 1);
  // The first run has turned green, so red left in the picture would mean that the old run was
  // still drawn.
  EXPECT_EQ(CountColour(Grab(control), control.rect(), 0xFF0000), 0);
}

}  // namespace
