// The master's preferences: its initial values, the shared file's other keys left alone, and
// the account password decoded under the installation's key or the built-in one.
#include "QRZPrefs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NWMP/NWLogFunctions.h"
#include "OpensslEnc.h"
#include "StoredPassword.h"
#include "TempFolder.h"

namespace {

using QRZMaster::QRZPrefs;

// Each captured line is the level, a space and the message text. The list is global because the
// log handler is a plain function with no context argument that could lead it to the fixture.
std::vector<std::string> g_lines;

void Capture(int level, const char*, int, const char*, const char* format, va_list args)
{
    // vsnprintf cuts a message to 1023 characters and ends it with a null, so Logged can find only
    // text within that length.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    g_lines.push_back(std::to_string(level) + " " + text);
}

class MasterPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        // The handler that was active before is kept for TearDown to put back; otherwise later
        // tests in the same process would still log into g_lines.
        m_previous = NW::nw_log_set_handler(Capture);
        std::filesystem::create_directories(m_folder.File("Config"));
    }
    void TearDown() override { NW::nw_log_set_handler(m_previous); }
    void Write(const std::string& items)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a QRZPrefs reads it. Opening it truncates, so a second Write in one
        // test replaces the first. Items go in unescaped and must not hold raw XML characters such
        // as "<" in their values.
        std::ofstream(m_folder.File("Config/QRZ_Configure.xml"))
            << "<ConfigurationRoot><ServerRoot>\n" << items << "</ServerRoot></ConfigurationRoot>\n";
    }
    static std::string Item(const char* name, const std::string& value, const char* type = "CharArray")
    {
        return std::string("<PrefItem name=\"") + name + "\" type=\"" + type + "\">" + value + "</PrefItem>\n";
    }
    static std::string ListItem(const char* name, const std::string& value)
    {
        return std::string("<PrefListItem name=\"") + name + "\" type=\"CharArray\"><ValueItem>" + value +
               "</ValueItem></PrefListItem>\n";
    }
    static bool Logged(int level, const std::string& part)
    {
        // Searching backwards from position 0 tests only the start of the line, and the space
        // after the number keeps level 1 from matching a line of level 10.
        for (const std::string& line : g_lines)
            if (line.rfind(std::to_string(level) + " ", 0) == 0 && line.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Folder() const { return m_folder.Path() + "/"; }

    NW::test::TempFolder m_folder;
    NW::NWLogHandler m_previous = nullptr;
};

TEST_F(MasterPrefsTest, InitialValuesWithoutFile)
{
    // SetUp made the Config folder but nothing was written into it, so the record shows what it
    // holds before a file has its say.
    QRZPrefs prefs(Folder());
    const QRZMaster::QRZPrefRecord& r = prefs.Record();
    EXPECT_EQ(r.rtmpWindowSize, 48u);
    EXPECT_EQ(r.irdServicePort, 1936);
    EXPECT_EQ(r.irdReportInterval, 10u);
    EXPECT_EQ(r.enableUserMode, 0);
    EXPECT_EQ(r.cdnTimeout, 20u);
    EXPECT_STREQ(r.irdServerIP, "");
    EXPECT_EQ(r.rtmpServicePort[0], 1935);
    EXPECT_EQ(r.rtmpServicePort[1], 9318);
    EXPECT_EQ(prefs.GetPassword(), "");
}

TEST_F(MasterPrefsTest, ReadsItsKeysAmongTheOthers)
{
    // MaximumConnections and ConvServerPort stand among the keys checked below, so the reading
    // must pass over them. RtmpWindowSize is not written, and the last check shows that it keeps
    // its initial 48.
    Write(Item("MaximumConnections", "5", "SInt32") + Item("IrdReportInterval", "3", "UInt32") +
          Item("EnableUserMode", "true", "Bool16") + ListItem("UserName", "svc") + ListItem("DomainToRun", "LOCAL") +
          Item("IrdServicePort", "2000", "UInt16") + Item("ConvServerPort", "8090", "UInt16"));
    QRZPrefs prefs(Folder());
    const QRZMaster::QRZPrefRecord& r = prefs.Record();
    EXPECT_EQ(r.irdReportInterval, 3u);
    EXPECT_EQ(r.enableUserMode, 1);
    EXPECT_STREQ(r.userName, "svc");
    EXPECT_STREQ(r.domainToRun, "LOCAL");
    EXPECT_EQ(r.irdServicePort, 2000);
    EXPECT_EQ(r.rtmpWindowSize, 48u);
}

// The key setting chooses the key; a missing or malformed one leaves the built-in key, told.
TEST_F(MasterPrefsTest, PasswordDecodedUnderTheKeySetting)
{
    // Exactly 24 characters; the third case drops the last one to get a key of the wrong length.
    const std::string ownKey = "Installation-Key-24chars";
    const struct {
        const char* name;
        std::string setting;
        std::string codecKey;
        int loggedLevel; // -1: nothing about the key
    } cases[] = {
        {"own key", Item("StoredPasswordKey", ownKey), ownKey, -1},
        {"no key", "", StoredPassword::DefaultKey(), NW::NW_LOG_WARNING},
        {"23 characters", Item("StoredPasswordKey", ownKey.substr(0, 23)), StoredPassword::DefaultKey(),
         NW::NW_LOG_ERROR},
    };
    for (const auto& c : cases) {
        // SetUp clears the log once per test, not once per case. Without this, a line about the
        // key from one case could meet or break the expectation of the next.
        g_lines.clear();
        std::string value, error;
        // The value is encoded under the key that the prefs are expected to choose, so getting the
        // same password back shows which key was used.
        ASSERT_TRUE(StoredPassword(c.codecKey).Encode("Pa55 word", value, error));
        Write(c.setting + ListItem("Password", value));
        QRZPrefs prefs(Folder());
        EXPECT_EQ(prefs.GetPassword(), "Pa55 word") << c.name;
        // The decoding runs once.
        EXPECT_EQ(prefs.GetPassword(), "Pa55 word") << c.name;
        bool told = Logged(NW::NW_LOG_WARNING, "StoredPasswordKey") || Logged(NW::NW_LOG_ERROR, "StoredPasswordKey");
        if (c.loggedLevel < 0) EXPECT_FALSE(told) << c.name;
        else EXPECT_TRUE(Logged(c.loggedLevel, "StoredPasswordKey")) << c.name;
    }
}

// A value that the openssl tool made under the installation's key.
TEST_F(MasterPrefsTest, PasswordMadeByOpenssl)
{
    const std::string key = "Openssl-Peer-Key-24chars";
    std::string cipher = StoredPasswordTest::OpensslEnc(StoredPasswordTest::Filled("from openssl"), key, false);
    // This has to hold before the next step, which reads 16 bytes from the buffer whatever its
    // size.
    ASSERT_EQ(cipher.size(), 16u);
    std::string value = StoredPassword::BytesToHexText(reinterpret_cast<const uint8_t*>(cipher.data()), 16);
    Write(Item("StoredPasswordKey", key) + ListItem("Password", value));
    QRZPrefs prefs(Folder());
    EXPECT_EQ(prefs.GetPassword(), "from openssl");
}

TEST_F(MasterPrefsTest, OverlongStoredValueIsRefused)
{
    // "A" is a hex digit and 258 is even, so the text is well-formed hex and only its length is
    // left as a reason to refuse it.
    Write(ListItem("Password", std::string(258, 'A')));
    QRZPrefs prefs(Folder());
    EXPECT_EQ(prefs.GetPassword(), "");
    // The error level matters: the missing StoredPasswordKey is logged as a warning, and that name
    // contains "Password" too.
    EXPECT_TRUE(Logged(NW::NW_LOG_ERROR, "Password"));
}

} // namespace
