// A program that defines no version block.
#include <gtest/gtest.h>

#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/VersionBlock.h"

namespace {

class TextStream final : public WideTextStream {
 public:
  // The parameter hides the member of the same name, hence this->.
  void Write(std::u16string_view text) override { this->text += text; }
  bool Good() const override { return true; }
  std::u16string text;
};

TEST(VersionBlockMissingTest, ReadersAnswerEmpty) {
  EXPECT_EQ(ReadVersionBlock(), nullptr);
  EXPECT_EQ(ReadVersionString(u"ProductVersion"), u"");
  TextStream stream;
  WriteModuleVersionHeader(stream);
  const std::u16string rule(65, u'=');
  // 65 rule characters, the line break's 2 and the 7 of "File: /" make 74; the slash begins an
  // absolute path.
  EXPECT_EQ(stream.text.substr(0, 74), rule + u"\r\nFile: /");
  EXPECT_EQ(stream.text.find(u"Description"), std::u16string::npos);
  // 65 characters and three two-character line breaks make 71.
  EXPECT_EQ(stream.text.substr(stream.text.size() - 71), rule + u"\r\n\r\n\r\n");
}

}  // namespace
