// QRZCore as a real process: started from a test configuration in a program folder of its own,
// watched through its listening port, its log, its exit status and the master's window socket.
#include "CoreProcess.h"

#include "NWMP/NWWindowMessage.h"
#include "IRDKeys.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"
#include "support/IRDTestPeer.h"
#include "support/CommandClient.h"
#include "FlvBuilder.h"
#include "RawHttpClient.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using CoreTest::Process;
using QRZCoreTest = CoreTest::CoreFolderTest;

// A sleeper process plays the parent, and its pid goes to the core through "-i". The core has to
// serve both ports first and then, once the sleeper is killed, end by itself with status 0 within
// five seconds. A parent that is already gone at start is a different case, with a non-zero exit,
// tested further down.
TEST_F(QRZCoreTest, ListensAndExitsWithItsParent)
{
    Process parent;
    parent.StartSleeper();
    Process core;
    ASSERT_TRUE(Start(core, {"-i", std::to_string(parent.Pid())}));

    FILE* ss = popen("ss -tln 2>/dev/null", "r");
    ASSERT_NE(ss, nullptr);
    std::string table;
    char line[512];
    while (std::fgets(line, sizeof line, ss) != nullptr) table += line;
    pclose(ss);
    // No output from ss, for example where the tool isn't installed, skips the port check instead
    // of failing it. The space after the port number matters: without it, a search for ":1935"
    // would also match ":19350".
    if (!table.empty()) {
        EXPECT_NE(table.find(":" + std::to_string(m_port) + " "), std::string::npos) << table;
        EXPECT_NE(table.find(":" + std::to_string(m_httpPort) + " "), std::string::npos) << table;
    }
    HTTPTest::RawHttpClient http;
    ASSERT_TRUE(http.Connect(m_httpPort));
    http.Send("GET / HTTP/1.0\r\n\r\n");
    // rfind from position 0 is a prefix test: it gives 0 when the answer starts with exactly this
    // status line and Server header, whatever follows them.
    EXPECT_EQ(http.ReadAll(3000).rfind("HTTP/1.1 404 Not Found\r\nServer: QRZ/2.0.0\r\n", 0), 0u);

    parent.Kill();
    EXPECT_EQ(core.WaitExit(5000ms), 0);
}

TEST_F(QRZCoreTest, WithoutParentOptionItWatchesItself)
{
    Process core;
    ASSERT_TRUE(Start(core, {}));
    // Here -1 is the expected outcome: the core is still running when the second is over, so the
    // test has to kill it itself.
    EXPECT_EQ(core.WaitExit(1000ms), -1);
    core.Kill();
}

// Another listener on the port, as a test running alongside could hold it.
int ListenOn(uint16_t port)
{
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the address at INADDR_ANY, so the port is taken on every local IPv4
    // interface. On success the caller owns the returned descriptor and must close it to release
    // the port; on failure it is closed here and the result is -1.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(blocker, 1) != 0) {
        close(blocker);
        return -1;
    }
    return blocker;
}

TEST_F(QRZCoreTest, PortInUseEndsWithAFatalLineAndNonZeroExit)
{
    int blocker = ListenOn(m_port);
    ASSERT_GE(blocker, 0);
    Process core;
    // The process is started directly, not through the fixture's Start, which would move to fresh
    // ports and so never show the failure. The blocker stays open until the core has exited.
    core.Start(m_program, {});
    int status = core.WaitExit(15000ms);
    close(blocker);
    // Greater than zero rules out both a normal exit and the -1 of a core that is still running.
    EXPECT_GT(status, 0);
    EXPECT_NE(Log().find("fatal error!"), std::string::npos) << Log();
}

// The fixture's own start: a connect to the taken port succeeds, but the server is not ours.
TEST_F(QRZCoreTest, AStartOnATakenPortMovesToFreshPorts)
{
    // Start replaces m_port when it moves to other ports, so the taken number is copied beforehand
    // for the comparison below.
    const uint16_t taken = m_port;
    int blocker = ListenOn(taken);
    ASSERT_GE(blocker, 0);
    Process core;
    ASSERT_TRUE(Start(core));
    close(blocker);
    EXPECT_NE(m_port, taken);
    EXPECT_TRUE(CoreTest::ListensOn(core.Pid(), m_port));
}

TEST_F(QRZCoreTest, ParentThatIsGoneEndsWithAFatalLine)
{
    Process gone;
    gone.StartSleeper();
    // The pid is read while the sleeper still lives, which gives the core a number that did belong
    // to a process but no longer does.
    pid_t pid = gone.Pid();
    gone.Kill();
    Process core;
    core.Start(m_program, {"-i", std::to_string(pid)});
    EXPECT_GT(core.WaitExit(10000ms), 0);
    EXPECT_NE(Log().find("Watching the parent process failed with code 34"), std::string::npos) << Log();
    // The line names its source file by its path in the tree, not the build machine's.
    EXPECT_NE(Log().find("][server/core/QRZStartup.cpp:"), std::string::npos) << Log();
}

TEST_F(QRZCoreTest, MasterWindowReceivesEveryConnectionCount)
{
    // The window has to exist before the core starts, or the first counts would have no receiver.
    NW::NWMessageWindow master;
    ASSERT_EQ(master.Create("QRZMasterCommandWindow"), 0);
    const uint32_t countMessage = NW::nw_register_window_message("QRZMaster.Connection.Count.Changed");

    Process core;
    ASSERT_TRUE(Start(core, {}));
    auto nextCount = [&](uint64_t& count) {
        // False means that ten seconds passed without a message, or that one came with another id
        // or a non-zero lparam; count then keeps its old value.
        NW::NWWindowMessage message{};
        if (!master.Receive(message, 10000) || message.message != countMessage || message.lparam != 0) return false;
        count = message.wparam;
        return true;
    };
    uint64_t count = 0;
    // The probe connections of Listening() come and go first.
    RawRtmp::Client first;
    ASSERT_TRUE(first.Connect(m_port));
    ASSERT_TRUE(first.Handshake());
    RawRtmp::Client second;
    ASSERT_TRUE(second.Connect(m_port));
    ASSERT_TRUE(second.Handshake());
    // Counts from the probes may come first, such as 1, 0, 1, 2, so everything up to the first 2
    // is skipped. A 2 that never comes ends the loop through the failing wait.
    do {
        ASSERT_TRUE(nextCount(count));
    } while (count != 2);
    second.Close();
    // One close is expected to bring two messages, both with the one connection that remains.
    ASSERT_TRUE(nextCount(count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(nextCount(count));
    EXPECT_EQ(count, 1u);
    core.Kill();
}

TEST_F(QRZCoreTest, MediaFolderFilesAreMeasuredAndPlayedAndNoIndexIsWrittenOutside)
{
    fs::create_directories(m_folder + "/Video");
    ASSERT_TRUE(RTMPTest::TinyFlv().Save(m_folder + "/Video/tiny.flv"));
    // The same clip also lies one level above the media folder, so "../outside" names a file that
    // really exists. The refusal below therefore comes from the path and not from an absent file.
    ASSERT_TRUE(RTMPTest::TinyFlv().Save(m_folder + "/outside.flv"));
    Process core;
    ASSERT_TRUE(Start(core, {}));
    RTMPTest::CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    ASSERT_EQ(client.ConnectCode("vod"), "NetConnection.Connect.Success");
    client.Call("getStreamLength", 3, new AMFUtils::AMFString("tiny"));
    RTMP::MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    // The cast gives null if the value has another type, which the next assertion catches before
    // the length is read.
    auto* length = dynamic_cast<AMFUtils::AMFNumber*>(reply.ValueAt(3));
    ASSERT_NE(length, nullptr);
    EXPECT_NEAR(length->Value(), 12.34, 1e-9);
    EXPECT_TRUE(fs::exists(m_folder + "/Video/tiny.flv.idx"));
    // A name that climbs out of the media folder is no file, and no index appears beside it.
    client.Call("getStreamLength", 4, new AMFUtils::AMFString("../outside"));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(client.Code(reply), "NetStream.Play.StreamNotFound");
    EXPECT_FALSE(fs::exists(m_folder + "/outside.flv.idx"));

    uint32_t stream = client.CreateStream();
    RTMP::MCommand play;
    play.SetName("play");
    play.SetTransactionId(0);
    play.AppendString("tiny");
    client.Send(play, stream, 8);
    std::vector<std::string> codes;
    while (codes.size() < 3 && client.ReadCommand(reply)) codes.push_back(client.Code(reply));
    // Comparing whole vectors checks the order as well as the codes; if reading fails early, the
    // shorter list shows how far the play came.
    EXPECT_EQ(codes, (std::vector<std::string>{"NetStream.Play.Reset", "NetStream.Play.Start",
                                               "NetStream.Play.Complete"}));
    core.Kill();
}

} // namespace

namespace {

std::string HexOf(const uint8_t* bytes, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high half first and with its leading zero: 3 becomes "03" and 10
    // becomes "0a". A key of n bytes is thus 2n characters in the configuration.
    for (size_t i = 0; i < n; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

} // namespace

TEST_F(QRZCoreTest, LiveSyncSourceAdmitsAnEdgeWithTheConfiguredKeysAndToken)
{
    IRD::IRDKeys keys = IRD::IRDKeys::Defaults();
    // Both patterns differ from byte to byte, so swapped or shifted bytes would show up; the cast
    // keeps values modulo 256.
    for (uint32_t i = 0; i < IRD::IRDKeys::kServerKeyLength; ++i) keys.server[i] = static_cast<uint8_t>(i * 7 + 3);
    for (uint32_t i = 0; i < IRD::IRDKeys::kEdgeKeyLength; ++i) keys.edge[i] = static_cast<uint8_t>(i * 5 + 1);
    uint16_t syncPort = RawRtmp::FreePort();
    WriteConfig("<PrefItem name=\"EnableSourceServer\" type=\"Bool16\">true</PrefItem>\n"
                        "<PrefItem name=\"LocalServerSyncToken\">sync-token</PrefItem>\n"
                        "<PrefListItem name=\"SourceServerSyncPort\" type=\"UInt16\"><ValueItem>" +
                            std::to_string(syncPort) + "</ValueItem></PrefListItem>\n"
                        "<PrefItem name=\"IrdServerKey\">" + HexOf(keys.server, IRD::IRDKeys::kServerKeyLength) +
                            "</PrefItem>\n"
                        "<PrefItem name=\"IrdEdgeKey\">" + HexOf(keys.edge, IRD::IRDKeys::kEdgeKeyLength) +
                            "</PrefItem>\n");
    Process core;
    ASSERT_TRUE(Start(core, {}));

    // LiveSync listens right after RTMP: wait for its port.
    for (int i = 0; i < 200 && RawRtmp::Client().Connect(syncPort) == false; ++i) std::this_thread::sleep_for(10ms);
    // An edge on the built-in keys does not get through the handshake.
    {
        IRDTest::IRDTestPeer stranger;
        EXPECT_FALSE(stranger.Connect(syncPort));
    }
    // This changes the keys of the test process, while the core has read its own from the
    // configuration. It must come after the stranger's attempt, which relies on the built-in keys,
    // and before the edge connects.
    IRD::IRDKeys::SetCurrent(keys);
    IRDTest::IRDTestPeer edge;
    ASSERT_TRUE(edge.Connect(syncPort));
    IRD::IRDMCmd connect;
    connect.SetName("connect");
    connect.SetTransactionId(1);
    connect.AddCommandString("randomId", "test-edge");
    connect.AddCommandString("token", "sync-token");
    ASSERT_TRUE(edge.Send(connect));
    IRDTest::Message message;
    ASSERT_TRUE(edge.Wait(IRD::IRDMCmd::kType, message));
    // The received header and payload are put back into a packet so that the command's own decoder
    // can read the reply.
    IRD::IRDPacket packet;
    packet.m_header = message.header;
    packet.m_payload.Write(message.payload.data(), static_cast<uint32_t>(message.payload.size()));
    IRD::IRDMCmd reply(false);
    ASSERT_TRUE(reply.Decode(packet));
    EXPECT_EQ(reply.GetName(), "_result");
    EXPECT_EQ(reply.GetArgText("code"), IRD::kConnectSuccess);
    core.Kill();
    // The log is read after the core has ended, so a line written late is not overlooked. With
    // both keys configured, no line may mention built-in ones.
    core.WaitExit(5000ms);
    EXPECT_EQ(Log().find("built-in Ird"), std::string::npos) << Log();
}

TEST_F(QRZCoreTest, LiveSyncConfigurationErrorsAreLoggedAndTheServerRunsOn)
{
    // Two mistakes in one configuration: a source without LocalServerSyncToken, and an edge whose
    // source address is a host name instead of a dotted IPv4 address.
    WriteConfig("<PrefItem name=\"EnableSourceServer\" type=\"Bool16\">true</PrefItem>\n"
                        "<PrefItem name=\"EnableEdgeServer\" type=\"Bool16\">true</PrefItem>\n"
                        "<PrefItem name=\"SourceServerSyncIP\">source.example</PrefItem>\n"
                        "<PrefItem name=\"SourceServerSyncToken\">t</PrefItem>\n"
                        "<PrefListItem name=\"SourceServerSyncPort\" type=\"UInt16\"><ValueItem>" +
                            std::to_string(RawRtmp::FreePort()) + "</ValueItem></PrefListItem>\n");
    Process core;
    // A successful start is itself part of the test: neither mistake may keep the server from
    // coming up.
    ASSERT_TRUE(Start(core, {}));
    core.Kill();
    core.WaitExit(5000ms);
    std::string log = Log();
    EXPECT_NE(log.find("LocalServerSyncToken is empty: the LiveSync source accepts no edge"), std::string::npos) << log;
    EXPECT_NE(log.find("SourceServerSyncIP \"source.example\" is not a dotted IPv4 address"), std::string::npos)
        << log;
}
