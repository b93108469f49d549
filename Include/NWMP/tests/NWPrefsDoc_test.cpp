/*
 * Checks how preferences are looked up in an XML document and turned into values. The path runs
 * from ConfigurationRoot to ServerRoot, then FindItem picks an item by name and GetItemValue reads
 * it by position, reporting its name and type on request. The fixture tests read a configuration
 * file, while the others parse short inline documents or open a missing file. ValuesFor adds the
 * fallback to defaults that a key table row describes.
 */
#include "NWMP/NWPrefsDoc.h"
#include "NWMP/NWXmlElement.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

namespace NW {
namespace {

const std::string kConfig = std::string(NWMP_TEST_DATA) + "/xml/QRZ_Configure.xml";

// Gives null when either level is missing, as with a file that could not be opened. FindItem
// accepts that null and finds nothing, so callers need not test it first.
NWXmlElement* ServerRoot(NWPrefsDoc& prefs)
{
    NWXmlElement* root = prefs.GetDocument().FirstChildElement("ConfigurationRoot");
    return root != nullptr ? root->FirstChildElement("ServerRoot") : nullptr;
}

// The values a key table row gets, the way the preference readers take them: the
// file's values when the item exists with the row's type, else the defaults.
std::vector<std::string> ValuesFor(NWPrefsDoc& prefs, const PrefInfo& row, const char* typeName)
{
    std::vector<std::string> values;
    NWXmlElement* item = prefs.FindItem(ServerRoot(prefs), row.name);
    const char* type = nullptr;
    // Only the first value decides between file and defaults. If it is null or its type differs
    // from the row's, the whole item is ignored, including any later values.
    const char* first = item != nullptr ? prefs.GetItemValue(item, 0, nullptr, &type) : nullptr;
    if (first != nullptr && std::string(type) == typeName) {
        // A row that is not multi-valued takes one value, however many the item holds.
        int count = row.multiValue != 0 ? prefs.GetValueCount(item) : 1;
        for (int i = 0; i < count; ++i) {
            const char* v = prefs.GetItemValue(item, i, nullptr, nullptr);
            // A position without text is kept as an empty string, so later values do not move up:
            // the media folders come out as "Video", "" and "/srv/media/archive".
            values.push_back(v != nullptr ? v : "");
        }
        return values;
    }
    values.push_back(row.defaultText);
    if (row.defaultList != nullptr) {
        // A default list replaces the default text instead of following it, so the empty text of a
        // port row does not become an extra first value.
        values.clear();
        for (const char* const* d = row.defaultList; *d != nullptr; ++d)
            values.push_back(*d);
    }
    return values;
}

// Any text other than "true" counts as false, including "1", "yes" and an empty string.
bool AsBool16(const std::string& text) { return strcasecmp(text.c_str(), "true") == 0; }

// Each test gets a fresh fixture and so parses the file anew, which keeps changes to one document
// out of the next test.
class NWPrefsDocTest : public testing::Test {
protected:
    NWPrefsDoc prefs{kConfig.c_str(), NWPrefsDoc::Source::File};
};

TEST_F(NWPrefsDocTest, KeysOfTheCoreServerFile)
{
    static const char* const kRtmpPorts[] = {"1935", "9318", nullptr};
    static const char* const kSyncPorts[] = {"1936", "1937", nullptr};
    // Where a value comes from the file, most rows carry a different default, so a wrong fallback
    // shows: RunNumberOfThreads expects 4 against a default of 0.
    struct Case {
        PrefInfo row;
        const char* typeName;
        std::vector<std::string> expected;
    } cases[] = {
        {{"MaximumConnections", kPrefTypeSInt32, 3, 0, "1000", nullptr}, "SInt32", {"1000"}},
        {{"RunNumberOfThreads", kPrefTypeUInt32, 3, 0, "0", nullptr}, "UInt32", {"4"}},
        {{"RtmpServicePort", kPrefTypeUInt16, 3, 1, "", kRtmpPorts}, "UInt16", {"2000", "2001"}},
        {{"RtmpMediaFileFolder", kPrefTypeCharArray, 3, 1, "Video", nullptr}, "CharArray",
         {"Video", "", "/srv/media/archive"}},
        {{"SourceServerSyncToken", kPrefTypeCharArray, 3, 1, "", nullptr}, "CharArray", {"s&cret<token>"}},
        {{"ConvServerPort", kPrefTypeUInt16, 3, 0, "80", nullptr}, "UInt16", {"8080"}},
        // Missing from the file: the default list replaces the default text.
        {{"SourceServerSyncPort", kPrefTypeUInt16, 3, 1, "", kSyncPorts}, "UInt16", {"1936", "1937"}},
        {{"EnableSourceServerX", kPrefTypeBool16, 3, 0, "false", nullptr}, "Bool16", {"false"}},
        // An empty value element has no text: the default applies.
        {{"IrdReportUrl", kPrefTypeCharArray, 3, 1, "", nullptr}, "CharArray", {""}},
        // Declared with another type than the row's: defaults.
        {{"CdnTimeout", kPrefTypeSInt32, 3, 0, "99", nullptr}, "SInt32", {"99"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValuesFor(prefs, c.row, c.typeName), c.expected) << c.row.name;
}

TEST_F(NWPrefsDocTest, BooleansReadTrueOnlyForTrueInAnyCase)
{
    struct Case {
        const char* key;
        bool expected;
    } cases[] = {
        {"EnableBreadOnAssert", false}, {"EnableAutoRestart", true}, {"EnableIPv6", false},
        {"EnableSpeedLimit", true},     {"EnableMediaAccess", false},
    };
    for (const Case& c : cases) {
        PrefInfo row{"", kPrefTypeBool16, 3, 0, "false", nullptr};
        // The name is an array inside the row, so the key has to be copied in. The size limit cuts
        // a key that is too long and keeps the terminator.
        std::snprintf(row.name, sizeof(row.name), "%s", c.key);
        // A missing key would also read as false here, because that is the default. Only the keys
        // expected to be true prove that the file was read.
        std::vector<std::string> values = ValuesFor(prefs, row, "Bool16");
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(AsBool16(values[0]), c.expected) << c.key << " = " << values[0];
    }
}

TEST_F(NWPrefsDocTest, ListPositionsCountCommentsAndYieldNoTextForThem)
{
    NWXmlElement* folders = prefs.FindItem(ServerRoot(prefs), "RtmpMediaFileFolder");
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(prefs.GetValueCount(folders), 3);
    EXPECT_STREQ(prefs.GetItemValue(folders, 0, nullptr, nullptr), "Video");
    // Null at a position inside the count means an entry without text, whereas null at position 3
    // means the end. Readers must therefore loop by GetValueCount and not stop at the first null.
    EXPECT_EQ(prefs.GetItemValue(folders, 1, nullptr, nullptr), nullptr);
    EXPECT_STREQ(prefs.GetItemValue(folders, 2, nullptr, nullptr), "/srv/media/archive");
    EXPECT_EQ(prefs.GetItemValue(folders, 3, nullptr, nullptr), nullptr);
    const char* type = nullptr;
    prefs.GetItemValue(folders, 0, nullptr, &type);
    EXPECT_STREQ(type, "CharArray"); // no "type" attribute
}

TEST_F(NWPrefsDocTest, ObjectsCountButYieldNoValue)
{
    NWXmlElement* server = ServerRoot(prefs);
    NWXmlElement* modules = prefs.FindItem(server, "Modules");
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(prefs.GetValueCount(modules), 1);
    const char* name = nullptr;
    const char* type = nullptr;
    // Name and type are filled in even though there is no value, so a null result alone does not
    // mean that the item is unknown.
    EXPECT_EQ(prefs.GetItemValue(modules, 0, &name, &type), nullptr);
    EXPECT_STREQ(name, "Modules");
    EXPECT_STREQ(type, "QRZ_Object");

    NWXmlElement* apps = prefs.FindItem(server, "Applications");
    ASSERT_NE(apps, nullptr);
    EXPECT_EQ(prefs.GetValueCount(apps), 2);
    prefs.GetItemValue(apps, 0, nullptr, &type);
    EXPECT_STREQ(type, "QRZ_Object"); // whatever its "type" attribute says

    EXPECT_EQ(prefs.FindItem(server, "AdminSvr"), nullptr); // an EmptyObject is not found
    EXPECT_EQ(prefs.FindItem(server, "ImageSender"), nullptr); // only direct children count
}

// The single item wins although the list item stands first in the document, so the choice goes by
// element name before order.
TEST(NWPrefsDoc, PrefItemWinsOverAListItemOfTheSameName)
{
    NWPrefsDoc prefs("<ConfigurationRoot><ServerRoot>"
                     "<PrefListItem name=\"k\"><ValueItem>list</ValueItem></PrefListItem>"
                     "<PrefItem name=\"k\">single</PrefItem>"
                     "<PrefItem>nameless</PrefItem>"
                     "<prefitem name=\"lower\">x</prefitem>"
                     "<PrefItem name=\"empty\"></PrefItem>"
                     "<PrefListItem name=\"three\"><V>1</V><V>2</V><V>3</V></PrefListItem>"
                     "</ServerRoot></ConfigurationRoot>");
    NWXmlElement* server = ServerRoot(prefs);
    NWXmlElement* k = prefs.FindItem(server, "k");
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(prefs.GetItemValue(k, 0, nullptr, nullptr), "single");
    // A single item has a value at position 0 only.
    EXPECT_EQ(prefs.GetItemValue(k, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(prefs.FindItem(server, "lower"), nullptr); // element names are case-sensitive

    NWXmlElement* empty = prefs.FindItem(server, "empty");
    EXPECT_EQ(prefs.GetValueCount(empty), 0);
    EXPECT_EQ(prefs.GetItemValue(empty, 0, nullptr, nullptr), nullptr);

    NWXmlElement* three = prefs.FindItem(server, "three");
    // The value elements are called V here and ValueItem above, and both are read, so position
    // matters rather than the element's name.
    EXPECT_EQ(prefs.GetValueCount(three), 3);
    EXPECT_STREQ(prefs.GetItemValue(three, 2, nullptr, nullptr), "3");
    EXPECT_EQ(prefs.GetItemValue(three, 3, nullptr, nullptr), nullptr);
}

TEST(NWPrefsDoc, UnparsableOrMissingFileFindsNothing)
{
    // The repeated name attribute is an XML error, and the outer elements are never closed either.
    NWPrefsDoc broken("<ConfigurationRoot><ServerRoot><PrefItem name=\"a\" name=\"b\">1</PrefItem>");
    EXPECT_TRUE(broken.GetDocument().Error());
    // The tree read up to the error stays; the broken item yields no value.
    NWXmlElement* item = broken.FindItem(ServerRoot(broken), "a");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(broken.GetValueCount(item), 0);

    NWPrefsDoc missing("/nonexistent/QRZ_Configure.xml", NWPrefsDoc::Source::File);
    // A failed load leaves a document that can still be searched: the root is null and lookups
    // find nothing, with the cause kept in ErrorId.
    EXPECT_EQ(ServerRoot(missing), nullptr);
    EXPECT_EQ(missing.GetDocument().ErrorId(), NWXML_ERROR_OPENING_FILE);
    EXPECT_EQ(missing.FindItem(nullptr, "MaximumConnections"), nullptr);
}

TEST(NWPrefsDoc, KeyMapHoldsZeroedRecordsByRowIndex)
{
    NWPrefsDoc prefs("<ConfigurationRoot/>");
    // The document's lock is held for as long as the slot reference is in use.
    NWMutexLock lock(prefs.GetLock());
    // Lookup creates a zeroed record for an index not seen before and returns a reference to it,
    // so the count written below is there on the next lookup.
    PrefValueSlot& slot = prefs.GetKeyMap().Lookup(7);
    EXPECT_EQ(slot.count, 0u);
    EXPECT_EQ(slot.storage, nullptr);
    slot.count = 2;
    EXPECT_EQ(prefs.GetKeyMap().Lookup(7).count, 2u);
}

} // namespace
} // namespace NW
