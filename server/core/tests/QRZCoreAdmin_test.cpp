// The AdminSvr module of QRZCore as a process: admitted by the MediaAccessServerToken key of its
// configuration, exactly as written, or from loopback while the key is empty.
#include "CoreProcess.h"

#include "AMFString.h"
#include "AMFTable.h"
#include "support/CommandClient.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using CoreTest::Process;
using QRZCoreAdminTest = CoreTest::CoreFolderTest;

// A failed open gives a text that equals no RTMP status code, so the comparison fails and shows
// that the server wasn't reached.
std::string ConnectCode(uint16_t port, const char* app)
{
    RTMPTest::CommandClient client;
    return client.Open(port) ? client.ConnectCode(app) : "(no connection)";
}

TEST_F(QRZCoreAdminTest, TheConfiguredTokenAdmitsAdminSvrAndNothingElseDoes)
{
    WriteConfig("<PrefItem name=\"MediaAccessServerToken\" type=\"CharArray\">Tok3n</PrefItem>\n");
    fs::create_directories(m_folder + "/images");
    // The file name is lower case while the call below asks for SHOT.png, so a successful reply
    // also shows that the lookup ignores case.
    std::ofstream(m_folder + "/images/shot.png") << "PNGDATA";
    Process core;
    ASSERT_TRUE(Start(core, {}));

    // The second case differs from the configured key only in the case of its first letter: tok3n
    // is refused, Tok3n admitted.
    const std::pair<const char*, const char*> cases[] = {
        {"AdminSvr", "NetConnection.Connect.Rejected"},
        {"AdminSvr?admintoken=tok3n", "NetConnection.Connect.Rejected"},
        {"AdminSvr?admintoken=Tok3n", "NetConnection.Connect.Success"},
    };
    for (const auto& [app, code] : cases) EXPECT_EQ(ConnectCode(m_port, app), code) << app;

    RTMPTest::CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    ASSERT_EQ(client.ConnectCode("AdminSvr?admintoken=Tok3n"), "NetConnection.Connect.Success");
    RTMP::MCommand call;
    call.SetName("getImage");
    call.SetTransactionId(4);
    // The first argument names the image, the second the command the server must answer with,
    // which is why the reply is expected to be called onShot.
    call.AppendValue(new AMFUtils::AMFString("SHOT.png"));
    call.AppendValue(new AMFUtils::AMFString("onShot"));
    ASSERT_TRUE(client.Send(call));
    RTMP::MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onShot");
    EXPECT_EQ(client.Code(reply), "NetConnection.Call.Success");
}

TEST_F(QRZCoreAdminTest, WithTheKeyEmptyALoopbackConnectIsAdmitted)
{
    // Starts without writing a token, unlike the test above, and connects without a query.
    Process core;
    ASSERT_TRUE(Start(core, {}));
    EXPECT_EQ(ConnectCode(m_port, "AdminSvr"), "NetConnection.Connect.Success");
}

} // namespace
