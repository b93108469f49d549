/*
 * Tests messages sent to a window through a link, where the window is a Unix socket file of the
 * same name in the XDG_RUNTIME_DIR folder. Create makes the file, Find looks the window up by
 * name, Post sends, and Receive waits for a limited time. The fixture points the variable at a
 * fresh folder, so the names cannot clash with those of a running program.
 */
#include "NWMP/NWWindowMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <string>

#include "ScopedEnvFolder.h"

namespace {

using namespace NW;

class NWWindowMessageTest : public ::testing::Test {
protected:
    // Has to be declared before m_folder, which refers to a string inside it.
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    const std::string& m_folder = m_runtime.Folder();
};

TEST_F(NWWindowMessageTest, PostedMessageReachesTheWindow)
{
    NWMessageWindow window;
    ASSERT_EQ(window.Create("TestCommandWindow"), 0);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/TestCommandWindow"));

    NWWindowLink link;
    ASSERT_TRUE(link.Find("TestCommandWindow"));
    // Eight different bytes in wparam and a negative lparam would reveal truncation, swapped bytes
    // or a lost sign.
    ASSERT_TRUE(link.Post(0xC123, 0x0102030405060708ull, -2));
    NWWindowMessage message{};
    ASSERT_TRUE(window.Receive(message, 5000));
    EXPECT_EQ(message.message, 0xC123u);
    EXPECT_EQ(message.wparam, 0x0102030405060708ull);
    EXPECT_EQ(message.lparam, -2);
    EXPECT_FALSE(window.Receive(message, 10));
}

TEST_F(NWWindowMessageTest, MissingWindowIsNotFoundAndPostsFail)
{
    NWWindowLink link;
    EXPECT_FALSE(link.Find("NoSuchWindow"));
    EXPECT_FALSE(link.IsFound());
    EXPECT_FALSE(link.Post(0xC000, 1, 0));
}

TEST_F(NWWindowMessageTest, WindowGoneAfterFindMakesPostsFail)
{
    // Declared outside the block so that it outlasts the window it found.
    NWWindowLink link;
    {
        NWMessageWindow window;
        ASSERT_EQ(window.Create("ShortLivedWindow"), 0);
        ASSERT_TRUE(link.Find("ShortLivedWindow"));
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/ShortLivedWindow"));
    EXPECT_FALSE(link.Post(0xC000, 1, 0));
}

TEST_F(NWWindowMessageTest, LiveWindowIsNotTakenButStaleSocketIsReplaced)
{
    NWMessageWindow first;
    ASSERT_EQ(first.Create("TakenWindow"), 0);
    {
        NWMessageWindow second;
        EXPECT_EQ(second.Create("TakenWindow"), 39);
        EXPECT_EQ(second.GetHandle(), -1);
    }
    // The refused window removed nothing: the first still receives.
    NWWindowLink link;
    ASSERT_TRUE(link.Find("TakenWindow"));
    ASSERT_TRUE(link.Post(0xC001, 7, 0));
    NWWindowMessage message{};
    ASSERT_TRUE(first.Receive(message, 5000));
    EXPECT_EQ(message.wparam, 7u);

    // A socket file nobody serves (its process died) is replaced.
    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = m_folder + "/StaleWindow";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket leaves its file in place, which is the state needed here.
    close(stale);
    ASSERT_TRUE(std::filesystem::exists(path));
    NWMessageWindow replacing;
    EXPECT_EQ(replacing.Create("StaleWindow"), 0);
    EXPECT_TRUE(link.Find("StaleWindow"));
}

TEST(NWWindowMessageNames, RegisteredNumbersAgreeAcrossCase)
{
    uint32_t number = nw_register_window_message("QRZMaster.Connection.Count.Changed");
    // Registered numbers lie within 0xC000 to 0xFFFF, so the 0 given for an empty name cannot be
    // mistaken for one.
    EXPECT_GE(number, 0xC000u);
    EXPECT_LE(number, 0xFFFFu);
    EXPECT_EQ(number, nw_register_window_message("qrzmaster.connection.count.changed"));
    EXPECT_EQ(nw_register_window_message(""), 0u);
    // A slash would lead to another folder, and 200 characters do not fit in sun_path, which has
    // 108 bytes on Linux; both give an empty path.
    EXPECT_TRUE(nw_window_socket_path("a/b").empty());
    EXPECT_TRUE(nw_window_socket_path(std::string(200, 'w').c_str()).empty());
}

} // namespace
