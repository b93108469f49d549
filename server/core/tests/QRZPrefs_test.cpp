/*
 * Checks how QRZPrefs turns an XML configuration into typed value lists, a fixed record and media
 * folder lookups, and how ServerPrefs converts text by type. A fixture test works in its own
 * temporary folder, where it usually writes a configuration before it constructs QRZPrefs and
 * compares the record, the lists and the captured log lines. The log handler and the IRD keys
 * belong to the whole process, so whatever a test changes there is put back at its end. The
 * conversion tests need no folder and call the static functions directly.
 */
#include "QRZPrefs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NWMP/NWLogFunctions.h"

#include "IRDKeys.h"

namespace fs = std::filesystem;

namespace {

// The log handler is a plain function with no context argument, so it reaches the running test's
// m_lines through this pointer. It is null outside a fixture test, and lines are then dropped.
std::vector<std::string>* g_lines = nullptr;

void CaptureLine(int, const char*, int, const char*, const char* format, va_list args)
{
    // A longer line is cut to 4095 characters; vsnprintf still terminates it.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    if (g_lines != nullptr) g_lines->push_back(text);
}

class QRZPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qrzprefs-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array. The slash
        // added to m_folder lets the tests build paths by plain concatenation.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = std::string(pattern) + "/";
        fs::create_directories(m_folder + "Config");
        // Set before the handler is installed, so that its first line already has a destination.
        g_lines = &m_lines;
        m_previous = NW::nw_log_set_handler(CaptureLine);
    }
    void TearDown() override
    {
        // The old handler returns first; after that no new line is sent to CaptureLine while the
        // pointer is cleared and m_lines goes away.
        NW::nw_log_set_handler(m_previous);
        g_lines = nullptr;
        fs::remove_all(m_folder);
    }

    // A configuration file whose ServerRoot holds the items.
    void WriteConfig(const std::string& items)
    {
        // The temporary stream truncates the file and closes it at the end of the statement, so a
        // second call replaces the first configuration and QRZPrefs reads complete text.
        std::ofstream(m_folder + "Config/QRZ_Configure.xml")
            << "<?xml version=\"1.0\"?>\n<ConfigurationRoot><ServerRoot>\n" << items
            << "\n</ServerRoot></ConfigurationRoot>\n";
    }
    // Matches part of a line, so a test need not know what the logger puts around the text.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::string m_folder;
    std::vector<std::string> m_lines;
    NW::NWLogHandler m_previous = nullptr;
};

TEST_F(QRZPrefsTest, PortListUsesFirstValueAndKeepsAll)
{
    WriteConfig(R"(<PrefListItem name="RtmpServicePort" type="UInt16"><ValueItem>2000</ValueItem>
                   <ValueItem>2001</ValueItem><ValueItem>2002</ValueItem></PrefListItem>)");
    QRZPrefs prefs(m_folder);
    // The record takes the leading ports by position, while the list behind it keeps all three;
    // 2002 is therefore read back through index 2.
    EXPECT_EQ(prefs.Record().rtmpServicePort[0], 2000);
    EXPECT_EQ(prefs.Record().rtmpServicePort[1], 2001);
    ASSERT_EQ(prefs.GetValueCount(kRtmpServicePort), 3u);
    uint16_t third = 0;
    ASSERT_TRUE(prefs.GetValue(kRtmpServicePort, 2, &third, sizeof third));
    EXPECT_EQ(third, 2002);
}

TEST_F(QRZPrefsTest, WronglyTypedKeyLogsItsDefaultAndKeepsIt)
{
    // The 5 would be a usable number, but the declared type is not the one this key expects, so
    // the value is dropped rather than converted.
    WriteConfig(R"(<PrefItem name="MaximumConnections" type="UInt32">5</PrefItem>)");
    QRZPrefs prefs(m_folder);
    EXPECT_EQ(prefs.Record().maximumConnections, 1000);
    EXPECT_TRUE(Logged("Error = qrzServerPrefWrongType, fAttrName = MaximumConnections, fDefaultValue = 1000"));
}

TEST_F(QRZPrefsTest, WronglyTypedPortKeyGetsDefaultListSilently)
{
    // Unlike MaximumConnections above, a wrong type here brings in both default ports and no log
    // line. The empty log also shows that keys absent from the file are not reported.
    WriteConfig(R"(<PrefItem name="RtmpServicePort" type="UInt32">2000</PrefItem>)");
    QRZPrefs prefs(m_folder);
    EXPECT_EQ(prefs.Record().rtmpServicePort[0], 1935);
    EXPECT_EQ(prefs.Record().rtmpServicePort[1], 9318);
    EXPECT_EQ(prefs.GetValueCount(kRtmpServicePort), 2u);
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(QRZPrefsTest, OnlyTrueIgnoringCaseIsTrue)
{
    // "1" and "yes" count as false, and "truex" catches a comparison that looks at the first four
    // letters only.
    const std::pair<const char*, uint16_t> cases[] = {
        {"TRUE", 1}, {"True", 1}, {"true", 1}, {"1", 0}, {"yes", 0}, {"", 0}, {"truex", 0}};
    for (const auto& [text, expected] : cases) {
        WriteConfig(std::string("<PrefItem name=\"EnableSpeedLimit\" type=\"Bool16\">") + text + "</PrefItem>");
        // Constructed anew on each turn, because the file has just been rewritten.
        QRZPrefs prefs(m_folder);
        EXPECT_EQ(prefs.Record().enableSpeedLimit, expected) << '"' << text << '"';
    }
}

TEST_F(QRZPrefsTest, MissingFileStillAppliesTheTableDefaults)
{
    // SetUp makes the Config folder but no file in it. The failure shows up as the same line that
    // a file without ServerRoot gives, and the defaults must still fill the record.
    QRZPrefs prefs(m_folder);
    EXPECT_TRUE(Logged("Config file has no 'SERVER' node!"));
    const QRZPrefRecord& r = prefs.Record();
    EXPECT_EQ(r.rtmpServicePort[0], 1935);
    EXPECT_EQ(r.convServerPort, 80);
    EXPECT_EQ(r.maximumConnections, 1000);
    EXPECT_EQ(r.rtmpWindowSize, 48u);
    EXPECT_EQ(r.mediaAccessServerPort[0], 12413);
    EXPECT_STREQ(r.rtmpBindIPAddr, "127.0.0.1");
    EXPECT_EQ(r.enableAutoRestart, 1);
    EXPECT_EQ(r.maxKeptHistoryMB, 256u);
    EXPECT_EQ(r.httpHeadTimeout, 10u);
    EXPECT_STREQ(prefs.GetText(kRtmpMediaFileFolder, 0), "Video");
}

TEST_F(QRZPrefsTest, FileWithoutServerRootIsReported)
{
    // This file is well-formed XML, so the missing ServerRoot alone has to trigger the message and
    // the defaults.
    std::ofstream(m_folder + "Config/QRZ_Configure.xml") << "<ConfigurationRoot><Other/></ConfigurationRoot>";
    QRZPrefs prefs(m_folder);
    EXPECT_TRUE(Logged("Config file has no 'SERVER' node!"));
    EXPECT_EQ(prefs.Record().rtmpServicePort[0], 1935);
}

TEST_F(QRZPrefsTest, MissingItemsTakeDefaultsAndTypeDefaultsToCharArray)
{
    // The first item has no type and is read as text. The second has no name, so its 7 belongs to
    // no key and must not stop the items after it from being read.
    WriteConfig(R"(<PrefItem name="SourceServerSyncToken">abc</PrefItem>
                   <PrefItem type="UInt16">7</PrefItem>
                   <PrefItem name="RtmpTimeout" type="UInt32">12</PrefItem>
                   <PrefItem name="HttpHeadTimeout" type="UInt32">3</PrefItem>
                   <PrefItem name="MaxKeptHistoryMB" type="UInt32">64</PrefItem>)");
    QRZPrefs prefs(m_folder);
    EXPECT_STREQ(prefs.Record().sourceServerSyncToken, "abc");
    EXPECT_EQ(prefs.Record().rtmpTimeout, 12u);
    EXPECT_EQ(prefs.Record().httpHeadTimeout, 3u);
    EXPECT_EQ(prefs.Record().maxKeptHistoryMB, 64u);
    EXPECT_EQ(prefs.Record().cdnTimeout, 20u);
    EXPECT_EQ(prefs.Record().convServerPort, 80);
}

TEST_F(QRZPrefsTest, TextLongerThanItsFieldStaysInItsOwnStorage)
{
    // 300 characters are too many for the record's field but below the conversion limit of 1024.
    // The field stays empty instead of holding a cut token, and the list keeps the full text.
    std::string token(300, 'k');
    WriteConfig("<PrefItem name=\"MediaAccessServerToken\">" + token + "</PrefItem>");
    QRZPrefs prefs(m_folder);
    EXPECT_STREQ(prefs.Record().mediaAccessServerToken, "");
    EXPECT_EQ(prefs.GetText(kMediaAccessServerToken, 0), token);
}

TEST_F(QRZPrefsTest, ValueBeyondTheConversionBufferIsReportedAndDefaultsApply)
{
    // One byte over the limit: 1024 + 1 gives the 1025 in the log line. The refused value counts
    // as absent, so the default address applies.
    std::string address(ServerPrefs::kMaxValueSize + 1, '1');
    WriteConfig("<PrefItem name=\"MediaAccessServerIP\">" + address + "</PrefItem>");
    QRZPrefs prefs(m_folder);
    EXPECT_TRUE(Logged("\"MediaAccessServerIP\" needs 1025 bytes, more than 1024"));
    EXPECT_STREQ(prefs.Record().mediaAccessServerIP, "127.0.0.1");
}

TEST_F(QRZPrefsTest, TextListKeepsEveryValueInOrder)
{
    // The values sit in V elements here and in ValueItem elsewhere; their order counts, not their
    // element name.
    WriteConfig(R"(<PrefListItem name="CdnServerIP"><V>10.0.0.1</V><V>10.0.0.2</V><V>10.0.0.3</V></PrefListItem>)");
    QRZPrefs prefs(m_folder);
    EXPECT_STREQ(prefs.Record().cdnServerIP, "10.0.0.1");
    ASSERT_EQ(prefs.GetValueCount(kCdnServerIP), 3u);
    EXPECT_STREQ(prefs.GetText(kCdnServerIP, 0), "10.0.0.1");
    EXPECT_STREQ(prefs.GetText(kCdnServerIP, 2), "10.0.0.3");
}

TEST_F(QRZPrefsTest, SetValueRefusesGapsAndMixedSizes)
{
    QRZPrefs prefs(m_folder);
    uint16_t port = 1;
    uint32_t wide = 2;
    // Index 5 would leave a gap after the default values, and a 4-byte value does not match the
    // 2-byte ports already there. Index 2 directly follows the two defaults and is appended; the
    // final count of 3 shows that the refused calls added nothing.
    EXPECT_EQ(prefs.SetValue(kCdnServicePort, 5, &port, sizeof port), -8);
    EXPECT_EQ(prefs.SetValue(kCdnServicePort, 2, &wide, sizeof wide), -10);
    EXPECT_EQ(prefs.SetValue(kCdnServicePort, 2, &port, sizeof port), 0);
    EXPECT_EQ(prefs.GetValueCount(kCdnServicePort), 3u);
}

TEST_F(QRZPrefsTest, MediaFoldersAreSearchedInOrder)
{
    // One relative and one absolute folder: the first is resolved against the installation folder
    // and created there, the second is kept as it is. Both come back with a slash at the end.
    fs::path absolute = m_folder + "elsewhere";
    fs::create_directories(absolute);
    WriteConfig("<PrefListItem name=\"RtmpMediaFileFolder\"><V>Video</V><V>" + absolute.string() +
                "</V></PrefListItem>");
    QRZPrefs prefs(m_folder);
    ASSERT_NE(prefs.GetMediaFolderAt(0), nullptr);
    EXPECT_EQ(std::string(prefs.GetMediaFolderAt(0)), m_folder + "Video/");
    EXPECT_TRUE(fs::is_directory(m_folder + "Video"));
    EXPECT_EQ(std::string(prefs.GetMediaFolderAt(1)), absolute.string() + "/");
    EXPECT_EQ(prefs.GetMediaFolderAt(2), nullptr);

    // both.flv lies in both folders, so the result tells which one is searched first; only.flv is
    // found only if the search goes on to the second.
    std::ofstream(m_folder + "Video/both.flv") << "v";
    std::ofstream(absolute / "both.flv") << "a";
    std::ofstream(absolute / "only.flv") << "a";
    std::string found;
    ASSERT_EQ(prefs.FindMediaFileIn("both.flv", found), 1);
    EXPECT_EQ(found, m_folder + "Video/both.flv");
    ASSERT_EQ(prefs.FindMediaFileIn("only.flv", found), 1);
    EXPECT_EQ(found, (absolute / "only.flv").string());
    EXPECT_EQ(prefs.FindMediaFileIn("none.flv", found), 0);
}

TEST_F(QRZPrefsTest, NamesOutsideTheMediaFoldersAreNotFound)
{
    WriteConfig("<PrefItem name=\"RtmpMediaFileFolder\">Video</PrefItem>");
    // The file really exists one level above Video, so a name joined to the folder unchecked would
    // find it. The names below try the parent with both kinds of slash, a detour through a
    // subfolder, an absolute path and no name at all.
    std::ofstream(m_folder + "secret.flv") << "s";
    QRZPrefs prefs(m_folder);
    std::string found;
    for (const char* name : {"../secret.flv", "..\\secret.flv", "a/../../secret.flv", "/etc/passwd", ""})
        EXPECT_EQ(prefs.FindMediaFileIn(name, found), 0) << name;
}

TEST_F(QRZPrefsTest, ShippedConfigurationHasWorkingDefaults)
{
    fs::copy_file(SHIPPED_CONFIG, m_folder + "Config/QRZ_Configure.xml", fs::copy_options::overwrite_existing);
    QRZPrefs prefs(m_folder);
    // A wrong type or an oversized value in the shipped file would log a line and fail here. The
    // streamed text is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(m_lines.empty()) << m_lines.front();
    const QRZPrefRecord& r = prefs.Record();
    EXPECT_EQ(r.rtmpServicePort[0], 1935);
    EXPECT_GE(r.runNumberOfThreads, 1u);
    // A history total that fits a small machine.
    EXPECT_EQ(r.maxKeptHistoryMB, 256u);
    // 80 is what the table gives when the key is absent, so the file must set a port of its own,
    // and one that does not collide with the RTMP port 1935.
    EXPECT_NE(r.convServerPort, 80);
    EXPECT_NE(r.convServerPort, 1935);
    EXPECT_EQ(r.httpHeadTimeout, 10u);
    ASSERT_NE(prefs.GetMediaFolderAt(0), nullptr);
    EXPECT_EQ(std::string(prefs.GetMediaFolderAt(0)), m_folder + "Video/");
}

TEST(ServerPrefsConversion, ConvertsByType)
{
    struct Case {
        const char* text;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // Numbers are expected in little-endian order: -2 is 0xfffe and is stored as fe ff. Text
    // without leading digits, such as "x12", converts to 0 without an error. In hex text a lone
    // last digit fills the high half of its byte, so "0a1" gives 0a 10.
    const Case cases[] = {
        {"abc", NW::kPrefTypeCharArray, {'a', 'b', 'c'}},
        {"-2", NW::kPrefTypeSInt16, {0xfe, 0xff}},
        {"65535", NW::kPrefTypeUInt16, {0xff, 0xff}},
        {"x12", NW::kPrefTypeSInt32, {0, 0, 0, 0}},
        {"4294967295", NW::kPrefTypeUInt32, {0xff, 0xff, 0xff, 0xff}},
        {"-1", NW::kPrefTypeSInt64, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"0a1", NW::kPrefTypeUnknown, {0x0a, 0x10}},
        {"FF00", NW::kPrefTypeStreamRef, {0xff, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        // Goes in as the capacity of the destination and comes back as the number of bytes
        // written.
        uint32_t length = sizeof out;
        ASSERT_EQ(ServerPrefs::ConvertFromText(c.text, c.type, out, &length), 0) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.bytes) << c.text;
    }
    double d = 0;
    uint32_t length = sizeof d;
    // 2.5 has an exact binary form, so comparing for equality is sound.
    ASSERT_EQ(ServerPrefs::ConvertFromText("2.5", NW::kPrefTypeFloat64, &d, &length), 0);
    EXPECT_EQ(d, 2.5);
}

TEST(ServerPrefsConversion, ReportsMissingInputAndShortDestinations)
{
    uint32_t length = 1;
    uint8_t out[1];
    EXPECT_EQ(ServerPrefs::ConvertFromText(nullptr, NW::kPrefTypeUInt32, out, &length), -10);
    EXPECT_EQ(ServerPrefs::ConvertFromText("1", NW::kPrefTypeUInt32, nullptr, nullptr), -10);
    // A Bool16 takes two bytes and only one is offered, so the call fails and length reports the
    // size needed.
    EXPECT_EQ(ServerPrefs::ConvertFromText("true", NW::kPrefTypeBool16, out, &length), -13);
    EXPECT_EQ(length, 2u);
    length = 0;
    // With a null destination and length 0 the call works as a size query; the 5 for "hello"
    // includes no terminator.
    EXPECT_EQ(ServerPrefs::ConvertFromText("hello", NW::kPrefTypeCharArray, nullptr, &length), -13);
    EXPECT_EQ(length, 5u);
    length = 0;
    // Five digits round up to three bytes, in line with the half-filled last byte above.
    EXPECT_EQ(ServerPrefs::HexStringToBytes("abcde", nullptr, &length), -13);
    EXPECT_EQ(length, 3u);
}

TEST(ServerPrefsConversion, TypeNamesMatchIgnoringCase)
{
    EXPECT_EQ(ServerPrefs::TypeFromName("UInt16"), NW::kPrefTypeUInt16);
    EXPECT_EQ(ServerPrefs::TypeFromName("uint16"), NW::kPrefTypeUInt16);
    EXPECT_EQ(ServerPrefs::TypeFromName("qrz_timeval"), NW::kPrefTypeTimeVal);
    // "Int" is only a part of known names, so it must not match any of them.
    EXPECT_EQ(ServerPrefs::TypeFromName("Int"), NW::kPrefTypeUnknown);
    EXPECT_EQ(ServerPrefs::TypeFromName(nullptr), NW::kPrefTypeUnknown);
}

} // namespace

TEST_F(QRZPrefsTest, IrdKeysOfTheFileBecomeTheProcessKeys)
{
    // The keys outlive this test, so they are saved here and restored on the last line for the
    // tests that follow.
    IRD::IRDKeys saved = IRD::IRDKeys::Current();
    std::string serverHex, edgeHex;
    // Each turn adds the two hex digits of one byte. The server key uses lower case and the edge
    // key upper case, so both spellings are covered.
    for (uint32_t i = 0; i < IRD::IRDKeys::kServerKeyLength; ++i) serverHex += "a5";
    for (uint32_t i = 0; i < IRD::IRDKeys::kEdgeKeyLength; ++i) edgeHex += "3C";
    WriteConfig("<PrefItem name=\"IrdServerKey\" type=\"CharArray\">" + serverHex +
                "</PrefItem><PrefItem name=\"IrdEdgeKey\" type=\"CharArray\">" + edgeHex + "</PrefItem>");
    // The temporary object is gone after this statement; the keys read next must not depend on it.
    QRZPrefs(m_folder).ApplyIrdKeys();
    IRD::IRDKeys keys = IRD::IRDKeys::Current();
    EXPECT_FALSE(keys.serverIsDefault);
    EXPECT_FALSE(keys.edgeIsDefault);
    EXPECT_EQ(keys.server[0], 0xA5);
    EXPECT_EQ(keys.server[IRD::IRDKeys::kServerKeyLength - 1], 0xA5);
    EXPECT_EQ(keys.edge[IRD::IRDKeys::kEdgeKeyLength - 1], 0x3C);

    // A key of the wrong length is an error line and the built-in key stands.
    WriteConfig("<PrefItem name=\"IrdServerKey\" type=\"CharArray\">" + serverHex.substr(2) + "</PrefItem>");
    // Without its first two digits the server key is 70 bytes instead of 71. This file names no
    // edge key either, so the edge key applied before must also give way to the default.
    QRZPrefs(m_folder).ApplyIrdKeys();
    keys = IRD::IRDKeys::Current();
    EXPECT_TRUE(Logged("IrdServerKey must be 71 bytes"));
    EXPECT_TRUE(keys.serverIsDefault);
    EXPECT_TRUE(keys.edgeIsDefault);
    EXPECT_EQ(std::memcmp(keys.server, IRD::IRDKeys::Defaults().server, IRD::IRDKeys::kServerKeyLength), 0);
    IRD::IRDKeys::SetCurrent(saved);
}
