// File filters of the Windows form in Qt's.
#include <gtest/gtest.h>

#include "platform/ui/FileDialogs.h"
#include "platform/win32/WideString.h"

namespace {

// Checks that QtFileFilter turns bar-separated label and pattern pairs into Qt's list: semicolons
// between patterns become spaces, a pattern already in its label is not repeated, and empty input
// stays empty.
TEST(FileDialogsTest, WindowsFiltersInQtsForm) {
  const struct {
    const char16_t* windows;
    const char* qt;
  } cases[] = {
      {u"Profiles (*.xml)|*.xml||", "Profiles (*.xml)"},
      {u"Profiles|*.xml||", "Profiles (*.xml)"},
      {u"Media|*.flv;*.f4v|All files|*.*||", "Media (*.flv *.f4v);;All files (*.*)"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(QtFileFilter(c.windows)), c.qt) << c.qt;
}

}  // namespace
