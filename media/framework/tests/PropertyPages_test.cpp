#include "media/framework/PropertyPages.h"

#include <gtest/gtest.h>

#include "platform/com/TaskMemory.h"

namespace ryxcommon::DS {
namespace {

TEST(PropertyPagesTest, OnePageInATaskBlock) {
  constexpr CLSID page = GuidFromText("{7086804B-C344-11DA-97A9-00508DEF94A4}");
  CAUUID pages{};
  ASSERT_EQ(GetSinglePropertyPage(page, &pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], page);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(GetSinglePropertyPage(page, nullptr), E_POINTER);
}

}  // namespace
}  // namespace ryxcommon::DS
