/*
 * Tests the XML document classes: parsing from files and memory, error reports, entities and
 * encodings, white space, printing, editing and pool memory. Parsing fills a tree of nodes under
 * an NWXmlDocument, and a failure leaves an error id, a description and a position in the
 * document. A document draws on a StackMemPool passed to it by reference, so the pool is declared
 * first and outlives it. Short inputs stand in the tests, while the others come from the xml
 * folder of the test data.
 */
#include "NWMP/NWXmlComment.h"
#include "NWMP/NWXmlDeclaration.h"
#include "NWMP/NWXmlDocument.h"
#include "NWMP/NWXmlElement.h"
#include "NWMP/NWXmlText.h"
#include "NWMP/NWXmlUnknown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace NW {
namespace {

const std::string kXmlDir = std::string(NWMP_TEST_DATA) + "/xml/";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One line per node: depth, type, value, position and attributes.
void Dump(const NWXmlNode* node, int depth, std::string& out)
{
    // Parents come before their children and the indentation grows by one space a level, so two
    // dumps are equal only if shape, order, content and positions agree.
    for (const NWXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        out += std::string(depth, ' ') + std::to_string(child->Type()) + " [" + child->Value() + "] " +
               std::to_string(child->Row()) + ":" + std::to_string(child->Column());
        if (NWXmlElement* e = const_cast<NWXmlNode*>(child)->ToElement())
            for (NWXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
                out += std::string(" ") + a->Name() + "=" + a->Value();
        out += "\n";
        Dump(child, depth + 1, out);
    }
}

std::string DumpText(const std::string& text)
{
    StackMemPool pool;
    NWXmlDocument doc(pool);
    doc.ParseText(text.data(), static_cast<int>(text.size()));
    std::string out;
    Dump(&doc, 0, out);
    // The error id is part of the text, so a failed parse differs from a good one that left the
    // same nodes.
    return out + "error " + std::to_string(doc.ErrorId());
}

std::string PrintToString(const NWXmlDocument& doc)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    doc.Print(f);
    // The data and size of a memory stream are valid only once it is flushed or closed, so the
    // close comes before the copy. The buffer then belongs to the caller, hence the free.
    std::fclose(f);
    std::string out(data, size);
    std::free(data);
    return out;
}

class NWXmlDocumentTest : public testing::Test {
protected:
    bool Load(const std::string& name) { return doc.LoadFile((kXmlDir + name).c_str()); }
    NWXmlElement* Root() { return doc.RootElement(); }

    StackMemPool pool;
    NWXmlDocument doc{pool};
};

TEST_F(NWXmlDocumentTest, ConfigurationFileParsesToItsTree)
{
    ASSERT_TRUE(Load("QRZ_Configure.xml")) << doc.ErrorDesc();
    EXPECT_STREQ(doc.Value(), (kXmlDir + "QRZ_Configure.xml").c_str());
    NWXmlNode* first = doc.FirstChild();
    ASSERT_NE(first->ToDeclaration(), nullptr);
    EXPECT_STREQ(first->ToDeclaration()->Version(), "1.0");
    EXPECT_STREQ(first->ToDeclaration()->Encoding(), "UTF-8");
    EXPECT_NE(first->NextSibling()->ToComment(), nullptr);
    EXPECT_STREQ(first->NextSibling()->Value(), " Core server configuration ");

    NWXmlElement* root = doc.FirstChildElement("ConfigurationRoot");
    ASSERT_NE(root, nullptr);
    NWXmlElement* server = root->FirstChildElement("ServerRoot");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Row(), 4);
    EXPECT_EQ(server->Column(), 5); // one tab is four columns

    NWXmlElement* max = server->FirstChildElement("PrefItem");
    EXPECT_STREQ(max->Attribute("name"), "MaximumConnections");
    EXPECT_STREQ(max->Attribute("type"), "SInt32");
    EXPECT_STREQ(max->GetText(), "1000");
    EXPECT_EQ(max->Attribute("missing"), nullptr);

    int items = 0;
    for (NWXmlElement* e = server->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
        ++items;
    EXPECT_EQ(items, 36);

    NWXmlElement* ports = server->FirstChildElement("PrefListItem");
    // Wrapping the name in std::string compares text and not pointers. If no item matches, ports
    // ends up null and the ASSERT stops the test.
    while (ports != nullptr && std::string(ports->Attribute("name")) != "RtmpServicePort")
        ports = ports->NextSiblingElement("PrefListItem");
    ASSERT_NE(ports, nullptr);
    EXPECT_STREQ(ports->FirstChildElement()->GetText(), "2000");
    EXPECT_STREQ(ports->FirstChildElement()->NextSiblingElement("ValueItem")->GetText(), "2001");
}

TEST_F(NWXmlDocumentTest, CrLfAndLoneCrGiveTheSameTreeRowsAndColumns)
{
    std::string lf = ReadFile(kXmlDir + "QRZ_Configure.xml");
    std::string crlf, cr;
    // The text a, LF, b becomes a, CR, LF, b in one copy and a, CR, b in the other; in all three,
    // b must be at row 2, column 1.
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    std::string expected = DumpText(lf);
    EXPECT_EQ(DumpText(crlf), expected);
    EXPECT_EQ(DumpText(cr), expected);
    // Without this, three parses that fail alike would also pass.
    EXPECT_NE(expected.find("error 0"), std::string::npos);
}

TEST_F(NWXmlDocumentTest, ErrorCasesOfTheCorpus)
{
    // Row and column are -1 where there is no place in the text to point at: an empty or blank
    // file, or one that cannot be opened.
    struct Case {
        const char* file;
        int error;
        int row;
        int col;
    } cases[] = {
        {"duplicate_attribute.xml", NWXML_ERROR_READING_ATTRIBUTES, 2, 23},
        {"mismatched_end.xml", NWXML_ERROR_READING_END_TAG, 3, 1},
        {"unterminated_attribute.xml", NWXML_ERROR_PARSING_ELEMENT, 2, 11},
        {"unterminated_comment.xml", NWXML_ERROR_PARSING_COMMENT, 2, 5},
        {"bad_empty_tag.xml", NWXML_ERROR_PARSING_EMPTY, 2, 12},
        {"empty.xml", NWXML_ERROR_DOCUMENT_EMPTY, -1, -1},
        {"blank.xml", NWXML_ERROR_DOCUMENT_EMPTY, -1, -1},
        {"no_such_file.xml", NWXML_ERROR_OPENING_FILE, -1, -1},
    };
    for (const Case& c : cases) {
        StackMemPool p;
        NWXmlDocument d(p);
        EXPECT_FALSE(d.LoadFile((kXmlDir + c.file).c_str())) << c.file;
        EXPECT_TRUE(d.Error());
        EXPECT_EQ(d.ErrorId(), c.error) << c.file;
        EXPECT_STREQ(d.ErrorDesc(), NWXmlBase::errorString[c.error]);
        EXPECT_EQ(d.ErrorRow(), c.row) << c.file;
        EXPECT_EQ(d.ErrorCol(), c.col) << c.file;
    }
}

TEST_F(NWXmlDocumentTest, RepeatedAttributeIsAParseErrorNotASilentStop)
{
    // The parse fails, yet the nodes built up to then stay reachable, and the first x keeps its
    // value.
    ASSERT_FALSE(Load("duplicate_attribute.xml"));
    EXPECT_STREQ(doc.ErrorDesc(), "Error reading Attributes.");
    NWXmlElement* item = Root()->FirstChildElement("Item");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->Attribute("x"), "1");
}

TEST_F(NWXmlDocumentTest, TextAfterTheRootEndsTheParseQuietly)
{
    // The length passed below leaves out the terminating zero, which is not part of the XML.
    const char text[] = "<a/>stray text";
    EXPECT_TRUE(doc.ParseText(text, sizeof(text) - 1));
    EXPECT_EQ(doc.FirstChild(), doc.LastChild());
    EXPECT_TRUE(Load("trailing_comment.xml"));
    EXPECT_NE(doc.LastChild()->ToComment(), nullptr);
}

TEST_F(NWXmlDocumentTest, NumericAndNamedEntitiesInAUtf8Document)
{
    ASSERT_TRUE(Load("entities.xml")) << doc.ErrorDesc();
    EXPECT_STREQ(Root()->FirstChildElement("Hex")->GetText(), "A");
    EXPECT_STREQ(Root()->FirstChildElement("Dec")->GetText(), "A");
    // E2 82 AC is U+20AC in UTF-8, so a single character takes three bytes here.
    EXPECT_STREQ(Root()->FirstChildElement("Euro")->GetText(), "\xE2\x82\xAC");
    NWXmlElement* named = Root()->FirstChildElement("Named");
    EXPECT_STREQ(named->GetText(), "<&>");
    EXPECT_STREQ(named->Attribute("a"), "\"q\" 's'");
    // Without its semicolon the name is no entity, so the characters stay as they are.
    EXPECT_STREQ(Root()->FirstChildElement("Plain")->GetText(), "a &amp b");
}

TEST_F(NWXmlDocumentTest, NumericReferenceIsOneByteInALegacyDocument)
{
    ASSERT_TRUE(Load("entities_legacy.xml"));
    // AC is the low byte of 0x20AC; outside UTF-8 the reference is cut down to that one byte.
    EXPECT_STREQ(Root()->FirstChildElement("Euro")->GetText(), "\xAC");
    EXPECT_STREQ(Root()->FirstChildElement("Dec")->GetText(), "A");
}

TEST_F(NWXmlDocumentTest, ByteOrderMarkSelectsUtf8)
{
    ASSERT_TRUE(Load("bom.xml"));
    EXPECT_STREQ(Root()->GetText(), "\xE2\x82\xAC");
}

TEST_F(NWXmlDocumentTest, MalformedNumericReferenceIsAnError)
{
    const char text[] = "<a>&#x4G;</a>";
    EXPECT_FALSE(doc.ParseText(text, sizeof(text) - 1));
    EXPECT_EQ(doc.ErrorId(), NWXML_ERROR_READING_ELEMENT_VALUE);
}

TEST_F(NWXmlDocumentTest, WhiteSpaceCdataAndUnquotedValues)
{
    ASSERT_TRUE(Load("whitespace.xml")) << doc.ErrorDesc();
    // With condensing on, words end up one space apart, and white space alone makes no text node,
    // as Blank shows.
    EXPECT_STREQ(Root()->FirstChildElement("Text")->GetText(), "several spaced words");
    EXPECT_TRUE(Root()->FirstChildElement("Blank")->NoChildren());
    NWXmlElement* mixed = Root()->FirstChildElement("Mixed");
    // GetText gives the leading text only, so the later piece has to be taken from the last child.
    EXPECT_STREQ(mixed->GetText(), "lead");
    EXPECT_STREQ(mixed->LastChild()->Value(), "tail");
    NWXmlNode* data = Root()->FirstChildElement("Data")->FirstChild();
    ASSERT_NE(data->ToText(), nullptr);
    EXPECT_TRUE(data->ToText()->CDATA());
    // CDATA is taken literally: its spaces, angle brackets and entity are left alone.
    EXPECT_STREQ(data->Value(), " <kept> &amp; as is ");
    NWXmlElement* unquoted = Root()->FirstChildElement("Unquoted");
    EXPECT_STREQ(unquoted->Attribute("value"), "bare");
    EXPECT_STREQ(unquoted->Attribute("other"), "single");
}

TEST_F(NWXmlDocumentTest, WhiteSpaceIsKeptWhenCondensingIsOff)
{
    // The setting is static and so shared by the whole process. The result is kept in a bool and
    // the setting put back before the ASSERT, which returns at once on failure and would leave
    // later tests with condensing off.
    NWXmlBase::SetCondenseWhiteSpace(false);
    const char text[] = "<a>  two  words </a>";
    bool parsed = doc.ParseText(text, sizeof(text) - 1);
    NWXmlBase::SetCondenseWhiteSpace(true);
    ASSERT_TRUE(parsed);
    EXPECT_STREQ(Root()->GetText(), "  two  words ");
}

TEST_F(NWXmlDocumentTest, UnknownAndDeclarationNodes)
{
    const char text[] = "<?xml version='1.0' standalone='yes'?><!DOCTYPE cfg><r/>";
    ASSERT_TRUE(doc.ParseText(text, sizeof(text) - 1));
    NWXmlDeclaration* decl = doc.FirstChild()->ToDeclaration();
    ASSERT_NE(decl, nullptr);
    EXPECT_STREQ(decl->Standalone(), "yes");
    ASSERT_NE(decl->NextSibling()->ToUnknown(), nullptr);
    EXPECT_STREQ(decl->NextSibling()->Value(), "!DOCTYPE cfg");
    EXPECT_STREQ(Root()->Value(), "r");
}

TEST_F(NWXmlDocumentTest, UnterminatedDeclarationIsAnError)
{
    const char text[] = "<?xml version='1.0' encoding='UTF-8' ";
    EXPECT_FALSE(doc.ParseText(text, sizeof(text) - 1));
    EXPECT_EQ(doc.ErrorId(), NWXML_ERROR_PARSING_DECLARATION);
}

TEST_F(NWXmlDocumentTest, DeepNestingIsRefused)
{
    std::string deep;
    // Nesting must run into a limit instead of using up the stack, and 200 levels have to stay
    // below that limit. The second parse also shows that a document can be used again after a
    // failure.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_FALSE(doc.ParseText(deep.data(), static_cast<int>(deep.size())));
    EXPECT_EQ(doc.ErrorId(), NWXML_ERROR_PARSING_ELEMENT);
    std::string fine;
    for (int i = 0; i < 200; ++i)
        fine += "<a>";
    for (int i = 0; i < 200; ++i)
        fine += "</a>";
    EXPECT_TRUE(doc.ParseText(fine.data(), static_cast<int>(fine.size())));
}

TEST_F(NWXmlDocumentTest, MissingTextOrLengthIsRefused)
{
    EXPECT_FALSE(doc.ParseText(nullptr, 5));
    EXPECT_FALSE(doc.ParseText("<a/>", 0));
}

TEST_F(NWXmlDocumentTest, PrintsTheTinyXmlLayout)
{
    // The ampersand is decoded on parsing and escaped again on printing. The value of q holds
    // double quotes, so it is printed in single quotes, with the inner ones still escaped. The
    // control character comes out as a numeric reference. An element with just text stays on one
    // line, while w, which also has a child element, is closed on a line of its own.
    const char text[] = "<?xml version=\"1.0\"?><r a=\"x&amp;y\" q='say \"hi\"'>"
                        "<e/><t>one\x01</t><!--c--><w>1<i/></w></r>";
    ASSERT_TRUE(doc.ParseText(text, sizeof(text) - 1));
    EXPECT_EQ(PrintToString(doc), "<?xml version=\"1.0\" ?>\n"
                                  "<r a=\"x&amp;y\" q='say &quot;hi&quot;'>\n"
                                  "    <e />\n"
                                  "    <t>one&#x01;</t>\n"
                                  "    <!--c-->\n"
                                  "    <w>1\n"
                                  "        <i />\n"
                                  "    </w>\n"
                                  "</r>\n");
}

TEST_F(NWXmlDocumentTest, EditingTheTree)
{
    const char text[] = "<r><a/><b/></r>";
    ASSERT_TRUE(doc.ParseText(text, sizeof(text) - 1));
    NWXmlElement* r = Root();
    // A local node serves as a template: the tree holds its own copy, and later changes go through
    // the returned c.
    NWXmlElement added(pool, "c");
    added.SetAttribute("n", 5);
    NWXmlNode* c = r->InsertEndChild(added);
    ASSERT_NE(c, nullptr);
    int n = 0;
    EXPECT_EQ(c->ToElement()->QueryIntAttribute("n", &n), NWXML_SUCCESS);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(c->ToElement()->QueryIntAttribute("m", &n), NWXML_NO_ATTRIBUTE);
    r->InsertBeforeChild(r->FirstChild(), NWXmlText(pool, "lead"));
    EXPECT_STREQ(r->GetText(), "lead");
    EXPECT_TRUE(r->RemoveChild(r->FirstChildElement("a")));
    EXPECT_EQ(r->FirstChildElement("a"), nullptr);
    r->ReplaceChild(r->FirstChildElement("b"), NWXmlComment(pool));
    EXPECT_EQ(r->FirstChildElement("b"), nullptr);
    c->ToElement()->RemoveAttribute("n");
    EXPECT_EQ(c->ToElement()->Attribute("n"), nullptr);
    // A document is only ever the root.
    NWXmlDocument other(pool);
    // The refusal shows as a null result here, and its error is recorded in doc, the document r
    // belongs to.
    EXPECT_EQ(r->InsertEndChild(other), nullptr);
    EXPECT_EQ(doc.ErrorId(), NWXML_ERROR_DOCUMENT_TOP_ONLY);
}

TEST(NWXmlPool, DeletingNodesKeepsThePoolsMemory)
{
    StackMemPool pool;
    NWXmlDocument* doc = new NWXmlDocument(pool);
    std::string text = "<r>";
    for (int i = 0; i < 200; ++i)
        text += "<item name=\"n" + std::to_string(i) + "\">value</item>";
    text += "</r>";
    ASSERT_TRUE(doc->ParseText(text.data(), static_cast<int>(text.size())));
    NWMemPool* p = pool.GetPool();
    ASSERT_NE(p, nullptr);
    uint32_t before = p->GetBlockCount();
    // More than one block must be in use, or the equal counts below would prove little.
    ASSERT_GT(before, 1u);
    // Clear deletes the 200 items, yet the block count must not drop: the memory of deleted nodes
    // stays with the pool.
    doc->RootElement()->Clear();
    EXPECT_EQ(p->GetBlockCount(), before);
    delete doc;
}

TEST(NWXmlPool, AllocationWithoutAPoolThrows)
{
    StackMemPool none(0, false);
    try {
        // The first none is where the node is allocated, the second goes to its constructor. The
        // location text must come back in the exception.
        nw_xml_new<NWXmlElement>(none, "NWXmlElement::new()", none, "a");
        FAIL() << "no exception";
    } catch (const NWException& e) {
        EXPECT_STREQ(e.GetLocation(), "NWXmlElement::new()");
        EXPECT_STREQ(e.GetMessage(), "Invalid memory pool!");
    }
    // Building a document works without a pool; the exception comes only when the parse has to
    // allocate a node.
    NWXmlDocument doc(none);
    EXPECT_THROW(doc.ParseText("<a/>", 4), NWException); // not a parse error
}

} // namespace
} // namespace NW
