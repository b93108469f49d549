/*
 * Checks that version strings are looked up by name in the block this program defines, and that a
 * name in different letter case gives an empty text.
 */
#include "vendarodlg/VersionBlock.h"

#include <gtest/gtest.h>

LV_PROGRAM_VERSION_BLOCK(u"Version block test");

namespace {

TEST(VersionBlockTest, AnswersTheBlocksStrings) {
  const struct {
    const char16_t* name;
    const char16_t* value;
  } cases[] = {{u"FileDescription", u"Version block test"},
               {u"LegalCopyright", kLegalCopyright},
               {u"ProductVersion", u"3.1.0.8703"},
               {u"FileVersion", u"3.1.0.8703"},
               {u"Comments", u""},
               {u"productversion", u""}};
  for (const auto& c : cases) EXPECT_EQ(GetVersionString(c.name), c.value);
}

}  // namespace
