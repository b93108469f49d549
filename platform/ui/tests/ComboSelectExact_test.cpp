/*
 * Runs the combo box search over a table of start indices and texts. Each case builds a fresh box
 * with item 2 selected, then checks both the answer and the current index.
 */
#include "platform/ui/ComboSelectExact.h"

#include <gtest/gtest.h>

namespace {

TEST(ComboSelectExact, SelectsTheWholeTextIgnoringCaseAfterTheStartAndWraps) {
  struct Case {
    const char* name;
    int start;
    const char16_t* text;
    int result;
  };
  const std::vector<Case> cases = {
      {"another case is a match", -1, u"MEDIUM", 1},
      {"the search starts after the start index", 1, u"medium", 3},
      {"and wraps to the top", 3, u"Medium", 1},
      {"the start item itself comes last", 0, u"low", 0},
      {"a start beyond the list searches all of it", 9, u"high", 2},
      {"a prefix alone is no match", -1, u"Med", -1},
      {"a longer text is no match", -1, u"Highest", -1},
      {"only A to Z fold", -1, u"\u00e9cran", -1},
      {"other characters compare as they are", -1, u"\u00c9CRAN", 4},
  };
  for (const Case& c : cases) {
    QComboBox combo;
    // Items 1 and 3 differ only in case, so the start index decides between them: after 1 the
    // search begins at 2 and finds 3, after 3 it wraps and finds 1.
    combo.addItems({"Low", "Medium", "High", "medium", QString::fromUtf16(u"\u00c9cran")});
    combo.setCurrentIndex(2);
    EXPECT_EQ(ComboSelectExact(&combo, c.start, c.text), c.result) << c.name;
    // A search without a match must leave the selection at 2.
    EXPECT_EQ(combo.currentIndex(), c.result >= 0 ? c.result : 2) << c.name;
  }
  QComboBox empty;
  EXPECT_EQ(ComboSelectExact(&empty, -1, u"Low"), -1);
}

}  // namespace
