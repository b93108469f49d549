// What the writer produces, judged by an outside XML parser (xmllint).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/framework/Utf16FileStream.h"
#include "media/framework/XmlDocument.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

TEST(XmlWriterPeerTest, WrittenFilesPassXmllint) {
  // The texts hold what a parser is strict about: markup characters, quotes, a surrogate pair,
  // line breaks and a tab in an attribute.
  XmlDocument doc;
  doc = XmlNode(u"lumivex_profile");
  XmlNode* preset = doc.AddChild(u"preset", u"");
  preset->AddChild(u"name", u"Fish & Chips <HD>");
  preset->AddChild(u"description", u"");
  XmlNode* entry = doc.AddChild(u"metadata", u"")->AddChild(u"entry", u"");
  entry->AddChild(u"key", u"title");
  entry->AddChild(u"value", u"Grüße \U0001F3A5 \"quoted\"\r\nnext line");
  entry->AddAttribute(u"a", u"\"x\" & <y>\t");
  // A control character and a lone low surrogate are not allowed in XML, so xmllint passes the
  // file only if the writer replaces them.
  entry->AddChild(u"bad", std::u16string(u"ctl\x01") + char16_t(0xDC00));

  // Saved as the profiles are: UTF-16LE code units without a byte-order mark.
  const auto path = std::filesystem::temp_directory_path() / ("lv_xml_" + std::to_string(getpid()) + ".xml");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the stream before the file beneath it is closed.
    ryxcommon::Utf16FileStream out(file);
    XmlDocument::Write(out, doc);
    EXPECT_TRUE(out.flush().good());
  }
  std::fclose(file);
  const int rc = std::system(("xmllint --noout " + path.string()).c_str());
  std::filesystem::remove(path);
  // The shell also returns non-zero when xmllint cannot be found, so the test needs the tool
  // installed.
  EXPECT_EQ(rc, 0);
}

}  // namespace
