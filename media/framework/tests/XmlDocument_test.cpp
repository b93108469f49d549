/*
 * Checks the XML tree, its reader and its writer. Reader tests pass bytes through a temporary C
 * file into XmlDocument::Load and look at the resulting nodes and the error flag; writer tests
 * build a tree by hand and compare the text or bytes that Write produces. Some do both, reading
 * back what was written. Between them, the node tests pin down copying and assignment, which the
 * other tests use to set a document's root.
 */
#include "media/framework/XmlDocument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/framework/Utf16FileStream.h"
#include "media/framework/tests/Utf16Bytes.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

// Loads a document from bytes through a real C file, as the callers do.
struct Loaded {
  XmlDocument doc;
  explicit Loaded(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Writing leaves the position at the end of the file, and Load would find nothing there.
    std::rewind(f);
    doc.Load(f);
    std::fclose(f);
  }
};

// Collects the output in memory as UTF-16 code units, so no byte order is involved yet.
std::u16string Written(const XmlDocument& doc) {
  std::basic_ostringstream<char16_t> out;
  XmlDocument::Write(out, doc);
  return out.str();
}

// Must stay plain ASCII: the UTF-8 cases make their bytes by narrowing it one code unit at a time.
const std::u16string kConfig =
    u"<lumivex_config>\n  <logs>\n    <enable>true</enable>\n    <path></path>\n  </logs>\n</lumivex_config>\n";

struct EncodingCase {
  const char* name;
  std::string bytes;
  friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class XmlEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XmlEncodingTest, LoadsTheSameTreeInEveryEncoding) {
  Loaded l(GetParam().bytes);
  ASSERT_FALSE(l.doc.HasError());
  EXPECT_EQ(l.doc.GetName(), u"lumivex_config");
  EXPECT_EQ(l.doc.GetText(), u"");
  ASSERT_EQ(l.doc.Children().size(), 1u);
  const XmlNode* logs = l.doc.FindChild(u"logs");
  ASSERT_NE(logs, nullptr);
  EXPECT_EQ(logs->GetText(), u"") << "white space between elements never becomes text";
  EXPECT_EQ(logs->Children().size(), 2u);
  EXPECT_EQ(logs->GetChildText(u"enable"), u"true");
  EXPECT_EQ(logs->GetChildText(u"path"), u"");
  // The root has depth 0 and logs depth 1.
  EXPECT_EQ(logs->FindChild(u"enable")->GetDepth(), 2);
  EXPECT_EQ(logs->FindChild(u"enable")->GetParent(), logs);
}

const std::u16string kDeclared16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + kConfig;

// The encoding is found with a mark or without one: little-endian UTF-16 is also tried unmarked,
// big-endian only with its mark.
INSTANTIATE_TEST_SUITE_P(Encodings, XmlEncodingTest,
                         ::testing::Values(EncodingCase{"Utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                                                                    std::string(kConfig.begin(), kConfig.end())},
                                           EncodingCase{"Utf8Bom",
                                                        "\xEF\xBB\xBF" + std::string(kConfig.begin(), kConfig.end())},
                                           EncodingCase{"Utf16LE", Utf16Bytes(kDeclared16)},
                                           EncodingCase{"Utf16LEBom", Utf16Bytes(u"\uFEFF" + kDeclared16)},
                                           EncodingCase{"Utf16BEBom", Utf16Bytes(u"\uFEFF" + kDeclared16, true)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text in front of a child element is not kept by the parent: the x is put before the child's own
// y.
TEST(XmlDocumentTest, TextBeforeAChildGoesToTheChild) {
  Loaded l("<a>x<b>y</b></a>");
  ASSERT_FALSE(l.doc.HasError());
  EXPECT_EQ(l.doc.GetText(), u"");
  EXPECT_EQ(l.doc.GetChildText(u"b"), u"xy");
}

// Blank text is dropped as a whole, but nothing is trimmed from text with other content. A parser
// may deliver such text in pieces, for instance around the entity, so a piece that is just a line
// break must not be judged alone.
TEST(XmlDocumentTest, KeepsSpacesAndLineBreaksOfANonBlankText) {
  Loaded l("<a><b>  v  </b><c>one\ntwo &amp;\nthree</c><d> \n </d></a>");
  EXPECT_EQ(l.doc.GetChildText(u"b"), u"  v  ");
  EXPECT_EQ(l.doc.GetChildText(u"c"), u"one\ntwo &\nthree");
  EXPECT_EQ(l.doc.GetChildText(u"d"), u"");
}

TEST(XmlDocumentTest, FindChildIsExactAndTakesTheFirst) {
  Loaded l("<a><b>1</b><B>2</B><b>3</b></a>");
  EXPECT_EQ(l.doc.GetChildText(u"b"), u"1");
  EXPECT_EQ(l.doc.GetChildText(u"B"), u"2");
  EXPECT_EQ(l.doc.FindChild(u"c"), nullptr);
  // A missing child and an empty one both read as empty text; FindChild tells them apart.
  EXPECT_EQ(l.doc.GetChildText(u"c"), u"");
}

TEST(XmlDocumentTest, ReadsNonAsciiTextFromUtf8) {
  // The literal is split because the e after \x9F would otherwise be read as another hex digit.
  Loaded l(
      "<a><b>Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x8E\xA5</b></a>");
  // The four-byte UTF-8 sequence becomes a surrogate pair, two code units in the text.
  EXPECT_EQ(l.doc.GetChildText(u"b"), u"Grüße \U0001F3A5");
}

struct BadInput {
  const char* name;
  std::string bytes;
  friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

class XmlErrorTest : public ::testing::TestWithParam<BadInput> {};

// In each input the root's start tag is read before the fault is met, so its name is there even
// though the load failed. Callers have to look at HasError and not just at the name.
TEST_P(XmlErrorTest, SetsTheErrorFlagAndKeepsTheRootName) {
  Loaded l(GetParam().bytes);
  EXPECT_TRUE(l.doc.HasError());
  EXPECT_EQ(l.doc.GetName(), u"root");
}

INSTANTIATE_TEST_SUITE_P(Malformed, XmlErrorTest,
                         ::testing::Values(BadInput{"SecondRoot", "<root><a>1</a></root><other/>"},
                                           BadInput{"TruncatedInsideAnElement", "<root><a>1</a><b>2"},
                                           BadInput{"TruncatedInsideATag", "<root><a>1</a><b"},
                                           BadInput{"TruncatedBeforeTheRootCloses", "<root><a>1</a>"},
                                           BadInput{"MismatchedTag", "<root><a>1</b></root>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlDocumentTest, TruncationPastTheFirstChunkIsAnError) {
  std::string bytes = "<root>";
  for (int i = 0; i < 200; ++i) bytes += "<item>" + std::to_string(i) + "</item>";
  Loaded whole(bytes + "</root>");
  EXPECT_FALSE(whole.doc.HasError());
  EXPECT_EQ(whole.doc.Children().size(), 200u);

  // The opening tag and items 0 to 99 take 6 + 140 + 1350 = 1496 bytes, so the cut falls inside
  // the tag of item 100. The check below asks for just over 50 items, which leaves room for some
  // being lost at the cut.
  Loaded cut(bytes.substr(0, 1500));
  EXPECT_TRUE(cut.doc.HasError());
  EXPECT_EQ(cut.doc.GetName(), u"root");
  EXPECT_GT(cut.doc.Children().size(), 50u) << "the tree read before the cut stays";
}

// Builds well-formed text with as many root elements inside each other as asked, so depth is the
// sole reason for Load to refuse it.
std::string Nested(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<root>";
    close += "</root>";
  }
  return open + close;
}

TEST(XmlDocumentTest, RefusesNestingBeyondItsBound) {
  EXPECT_FALSE(Loaded(Nested(200)).doc.HasError());
  // Code that walks a tree recursively could run out of stack at such a depth, so Load has to give
  // up early. The outer elements already read remain.
  Loaded deep(Nested(100000));
  EXPECT_TRUE(deep.doc.HasError());
  EXPECT_EQ(deep.doc.GetName(), u"root");
}

TEST(XmlDocumentTest, EmptyFileIsAnErrorWithoutARoot) {
  Loaded l("");
  EXPECT_TRUE(l.doc.HasError());
  EXPECT_EQ(l.doc.GetName(), u"");
}

// Unlike an empty file, a null one is not an error, so a clear error flag alone does not prove
// that a document was read.
TEST(XmlDocumentTest, NoFileGivesAnEmptyDocumentWithoutError) {
  XmlDocument doc;
  doc.Load(nullptr);
  EXPECT_FALSE(doc.HasError());
  EXPECT_EQ(doc.GetName(), u"");
}

// Appending a node to itself returns the node and adds no child.
TEST(XmlNodeTest, AppendChildCopyOfItselfChangesNothing) {
  XmlNode node(u"a", u"t");
  node.AddChild(u"b", u"");
  EXPECT_EQ(node.AppendChildCopy(node), &node);
  EXPECT_EQ(node.Children().size(), 1u);
}

TEST(XmlNodeTest, AppendChildCopyIsDeepAndOneLevelDown) {
  XmlNode source(u"s", u"");
  source.AddChild(u"c", u"")->AddChild(u"g", u"leaf");
  XmlNode target(u"t", u"");
  XmlNode* copy = target.AppendChildCopy(source);
  // Added after the copy was made, so it must show up in the source alone.
  source.FindChild(u"c")->AddChild(u"late", u"");

  EXPECT_EQ(copy->GetParent(), &target);
  // Depths are worked out again under the new parent: the copy is at 1, c at 2 and g at 3, whereas
  // g was at 2 in the source.
  EXPECT_EQ(copy->GetDepth(), 1);
  const XmlNode* g = copy->FindChild(u"c")->FindChild(u"g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetDepth(), 3);
  EXPECT_EQ(g->GetText(), u"leaf");
  EXPECT_EQ(copy->FindChild(u"c")->Children().size(), 1u) << "the copy does not follow its source";
}

// The target lies inside the source, so a copy that followed the growing tree would find itself
// again without end. The copy holds c as it was before the call, with no children.
TEST(XmlNodeTest, CopyingAnAncestorIntoItsDescendantTerminates) {
  XmlNode root(u"r", u"");
  XmlNode* child = root.AddChild(u"c", u"");
  XmlNode* copy = child->AppendChildCopy(root);
  EXPECT_EQ(copy->GetName(), u"r");
  EXPECT_EQ(copy->Children().size(), 1u);
  EXPECT_EQ(copy->FindChild(u"c")->Children().size(), 0u);
}

// Assignment replaces name and text but adds the other node's children behind those already there.
// Assigning a node to itself must be a no-op, or the two children would become four.
TEST(XmlNodeTest, AssignmentReplacesContentAndAppendsChildren) {
  XmlNode a(u"a", u"x");
  a.AddChild(u"old", u"");
  XmlNode b(u"b", u"y");
  b.AddChild(u"new", u"");
  a = b;
  EXPECT_EQ(a.GetName(), u"b");
  EXPECT_EQ(a.GetText(), u"y");
  ASSERT_EQ(a.Children().size(), 2u);
  EXPECT_EQ(a.Children()[0]->GetName(), u"old");
  EXPECT_EQ(a.Children()[1]->GetName(), u"new");
  const XmlNode& self = a;
  a = self;
  EXPECT_EQ(a.Children().size(), 2u);
}

// Expects a fresh document, because assigning the root keeps children that are already there.
// AddChild returns the new node, which is what lets the calls be chained.
void ThreeLevels(XmlDocument& doc) {
  doc = XmlNode(u"lumivex_profile");
  XmlNode* preset = doc.AddChild(u"preset", u"");
  preset->AddChild(u"name", u"Custom");
  preset->AddChild(u"description", u"");
  XmlNode* encode = doc.AddChild(u"encode", u"");
  encode->AddChild(u"video", u"")->AddChild(u"format", u"VP6");
}

// Each level indents by four spaces and lines end in CR LF. An element without children stays on
// one line, and an empty one is still written as a start and an end tag.
TEST(XmlWriterTest, WritesTheDeclarationIndentationAndLineEnds) {
  const std::u16string expected =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      u"<lumivex_profile>\r\n"
      u"    <preset>\r\n"
      u"        <name>Custom</name>\r\n"
      u"        <description></description>\r\n"
      u"    </preset>\r\n"
      u"    <encode>\r\n"
      u"        <video>\r\n"
      u"            <format>VP6</format>\r\n"
      u"        </video>\r\n"
      u"    </encode>\r\n"
      u"</lumivex_profile>\r\n";
  XmlDocument doc;
  ThreeLevels(doc);
  EXPECT_EQ(Written(doc), expected);
}

TEST(XmlWriterTest, FileStreamWritesLittleEndianCodeUnitsWithoutMark) {
  XmlDocument doc;
  doc = XmlNode(u"r", u"\u00FC\u20AC");
  std::FILE* file = std::tmpfile();
  {
    ryxcommon::Utf16FileStream out(file);
    XmlDocument::Write(out, doc);
    out.flush();
  }
  std::rewind(file);
  // Larger than the 104 bytes expected; the count returned by fread then trims the string to what
  // was really in the file.
  std::string bytes(256, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  EXPECT_EQ(bytes, Utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r>\u00FC\u20AC</r>\r\n"));
  // The length is passed explicitly because the literal contains zero bytes, which would otherwise
  // end it.
  EXPECT_EQ(bytes.substr(0, 4), std::string("<\0?\0", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
}

// Quotes are escaped inside attribute values, where they would end the value, but stay as they are
// in element text.
TEST(XmlWriterTest, WritesAttributesInOrderWithEntities) {
  XmlDocument doc;
  XmlNode root(u"r", u"a & b < c > d \"q\"");
  root.AddAttribute(u"k", u"1 & \"2\" <3>");
  root.AddAttribute(u"z", u"last");
  doc = root;
  EXPECT_EQ(Written(doc),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
            u"<r k=\"1 &amp; &quot;2&quot; &lt;3&gt;\" z=\"last\">a &amp; b &lt; c &gt; d \"q\"</r>\r\n");
}

// An XML parser turns a raw CR LF into LF, and a raw tab or line break in an attribute into
// spaces. These texts come back unchanged only if the writer emits such characters as references.
TEST(XmlWriterTest, WrittenTextsReadBackExactly) {
  const std::u16string texts[] = {
      u"Fish & Chips", u"<tag>", u"a > b", u"line\r\nbreak", u"tab\there", u"Grüße \U0001F3A5", u"  padded  ",
  };
  XmlDocument doc;
  doc = XmlNode(u"root");
  for (const auto& t : texts) {
    XmlNode* e = doc.AddChild(u"e", t);
    e->AddAttribute(u"v", t);
  }
  Loaded back(Utf16Bytes(Written(doc)));
  ASSERT_FALSE(back.doc.HasError());
  ASSERT_EQ(back.doc.Children().size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(back.doc.Children()[i]->GetText(), texts[i]);
  // Writing the loaded tree a second time compares the attributes too, which the loop above does
  // not look at.
  EXPECT_EQ(Written(back.doc), Written(doc)) << "attributes read back as written";
}

TEST(XmlWriterTest, CodeUnitsXmlCannotCarryBecomeReplacementCharacters) {
  XmlDocument doc;
  // The literal is split so that the b is not taken as part of the \x01 escape. The high surrogate
  // is followed by c instead of a low one, so it is unpaired and becomes U+FFFD like the control
  // character.
  doc = XmlNode(u"root", std::u16string(u"a\x01"
                                        u"b") +
                             char16_t(0xD800) + u"c");
  Loaded back(Utf16Bytes(Written(doc)));
  ASSERT_FALSE(back.doc.HasError());
  EXPECT_EQ(back.doc.GetText(), u"a\uFFFDb\uFFFDc");
}

}  // namespace
