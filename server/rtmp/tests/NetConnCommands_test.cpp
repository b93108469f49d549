// Connection and stream commands of the server over loopback, with a raw client: connect and
// its refusals, stream creation, the publishing announcements, modules, the administration
// module's admission, publish types and record names.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "AdminAccess.h"
#include "CmdExecutor.h"
#include "ImageSender.h"
#include "LiveStreams.h"
#include "MCommand.h"
#include "NetConn.h"
#include "NetConnMgr.h"
#include "PPacket.h"
#include "PeerTools.h"
#include "TempFolder.h"
#include "RTMPServer.h"
#include "RawRtmpClient.h"
#include "support/CommandClient.h"
#include "RecordRoot.h"

namespace {

using namespace RTMP;
using namespace AMFUtils;
using namespace std::chrono_literals;
using RawRtmp::Client;
using RawRtmp::Message;
using RawRtmp::FreePort;
using RTMPTest::CommandClient;

// A module that answers every call to its caller with "reply" and counts what it hears.
class EchoModule : public IModule {
public:
    // The pointer is kept, not copied, so the name must outlive the module; the string literals
    // passed here do.
    explicit EchoModule(const char* name) : m_name(name) {}
    int Start(IModResponder* responder) override
    {
        // OnCall sends through this pointer without checking it, so Start has to run before the
        // first call is delivered.
        m_responder = responder;
        return 0;
    }
    int OnStarted() override { return 0; }
    void OnCall(MCommand& message) override
    {
        MCommand reply(message.m_channel, 0, message.m_streamId);
        reply.SetName("reply");
        // The reply carries the call's transaction id back, which lets a test pair an answer with
        // its question: a "hello" sent with 11 comes back as a "reply" with 11.
        reply.SetTransactionId(message.TransactionId());
        reply.m_handlerId = message.m_handlerId;
        m_responder->Send(reply, IModResponder::kCaller);
    }
    void OnSent(uint32_t, uint32_t) override { ++s_sent; }
    const char* GetName() override { return m_name; }
    void OnClientLeft(uint32_t) override { ++s_left; }

    // The counters are static because the tests give up their pointer to a module when they
    // register it, and atomic because the server raises them on other tasks while a test polls
    // them. They are shared by the modules of this class, so one that a test wants exactly is
    // compared with a value taken beforehand.
    static std::atomic<int> s_sent;
    static std::atomic<int> s_left;

private:
    const char* m_name;
    IModResponder* m_responder = nullptr;
};

std::atomic<int> EchoModule::s_sent{0};

// A module that refuses to start: its executor stops and is deleted with it.
class RefusingModule : public EchoModule {
public:
    RefusingModule() : EchoModule("RefusingModule") {}
    // The destructor is the signal the test waits for: the count rises when the module is really
    // destroyed, not when it is merely stopped.
    ~RefusingModule() override { ++s_deleted; }
    // A result other than 0 is the refusal. The base Start is not called, so no responder is
    // stored.
    int Start(IModResponder*) override { return 1; }
    static std::atomic<int> s_deleted;
};

std::atomic<int> RefusingModule::s_deleted{0};
std::atomic<int> EchoModule::s_left{0};

// Gives each test its own server on a free port and its own temporary record folder. The modules
// belong to the process and not to a server, so they are registered once for the suite, before the
// first server starts.
class CommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(CmdExecutor::RegisterModule(new EchoModule("EchoModule")), 0);
        // An echoing module takes the administration module's name. Its OnCall changes nothing in
        // the server, so the tests of "adminSvr" see what the connection itself does with the
        // command.
        ASSERT_EQ(CmdExecutor::RegisterModule(new EchoModule("AdminSvr")), 0);
    }
    // The built-in module comes back for the tests after these in the same process.
    static void TearDownTestSuite() { ASSERT_EQ(CmdExecutor::RegisterModule(new AdminSvr), 0); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        // The record root and the token are settings of the process, not of m_server. Both are set
        // before the server starts, so that nothing left by an earlier test decides where files go
        // or who is admitted.
        SetRecordRoot(m_dir.File(""));
        SetAdminSvrToken("");
        ASSERT_EQ(m_server.Init(2, 100, 0, false), 0);
        m_port = FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    void TearDown() override
    {
        m_server.Stop();
        // The admission test leaves its token set, and it may also end early on a failed
        // assertion. Clearing it here keeps it from reaching tests outside this fixture.
        SetAdminSvrToken("");
    }
    // A failed ASSERT in here returns from this helper alone. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test itself stops too, instead of going on with a client
    // that is not connected.
    void ConnectLive(CommandClient& client)
    {
        ASSERT_TRUE(client.Open(m_port));
        ASSERT_EQ(client.ConnectCode("live"), "NetConnection.Connect.Success");
    }

    // Declared before the server and so destroyed after it: the folder is still there while the
    // server goes away.
    NW::test::TempFolder m_dir;
    RTMPServer m_server;
    uint16_t m_port = 0;
};

TEST_F(CommandsTest, ConnectIsAnsweredWithWindowBandwidthStreamBeginAndSuccess)
{
    CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    // The capitals check that "live" is matched without regard to case. The 3 is the object
    // encoding the client asks for, and the same number is expected back in the reply's info table
    // at the end.
    ASSERT_TRUE(client.ConnectTo("LIVE", 3));
    Message message;
    // The order of these reads is part of what is tested: window size (type 5), peer bandwidth
    // (type 6), a user control message (type 4), and then the command reply.
    ASSERT_EQ(client.ReadMessage(message, 5000), Client::kMessage);
    EXPECT_EQ(message.type, 5u);
    EXPECT_EQ(message.U32(0), 2500000u);
    ASSERT_EQ(client.ReadMessage(message, 5000), Client::kMessage);
    EXPECT_EQ(message.type, 6u);
    // The bandwidth fills bytes 0 to 3 of the payload, so byte 4 is the limit type; 2 is "dynamic"
    // in RTMP.
    EXPECT_EQ(message.payload.at(4), 2);
    ASSERT_EQ(client.ReadMessage(message, 5000), Client::kMessage);
    EXPECT_EQ(message.type, 4u);
    // The first two bytes of a user control message are its event, and event 0 is Stream Begin.
    EXPECT_EQ(message.U16(0), 0);
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_result");
    EXPECT_EQ(client.Code(reply), "NetConnection.Connect.Success");
    // Index 3 is the info table, after the name, the transaction id and the command object. The
    // cast gives null for a value of another type, which the next line turns into a failure
    // instead of a crash.
    auto* info = dynamic_cast<AMFTable*>(reply.ValueAt(3));
    ASSERT_NE(info, nullptr);
    auto* encoding = info->Find("objectEncoding");
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(static_cast<AMFNumber*>(encoding)->Value(), 3);
}

TEST_F(CommandsTest, RepliesToCommandsThatCameTogetherLeaveInOneSend)
{
    // Sent one by one, the second reply would wait for the client's delayed acknowledgement of
    // the first: with both in one send, the first read holds both results.
    CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    // Both commands are held back and leave in one write, so that the server finds the second one
    // already waiting when it answers the first.
    client.HoldSends();
    ASSERT_TRUE(client.ConnectTo("live"));
    client.Call("createStream", 2);
    ASSERT_TRUE(client.FlushSends());
    pollfd entry{client.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1);
    std::vector<uint8_t> bytes(65536);
    // A single recv is the point of the test. Reading on until both results had come would pass
    // even if the replies were sent apart.
    ssize_t got = recv(client.Fd(), bytes.data(), bytes.size(), 0);
    ASSERT_GT(got, 0);
    bytes.resize(size_t(got));
    const std::string result = "_result";
    size_t results = 0;
    // The search starts again one byte after the last match, so the same "_result" is not counted
    // twice: a match at offset 100 resumes at 101.
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), result.begin(), result.end())) != bytes.end(); ++at)
        ++results;
    EXPECT_EQ(results, 2u);
}

TEST_F(CommandsTest, ApplicationsAreTheThreeServedNamesAndModulesByExactName)
{
    struct Case {
        const char* app;
        const char* code;
    };
    // "Vod" shows that the served names ignore case, while "echomodule" differs from the
    // registered "EchoModule" in case alone and is refused. "test" is neither a served name nor a
    // module.
    const Case cases[] = {{"live", "NetConnection.Connect.Success"},   {"Vod", "NetConnection.Connect.Success"},
                          {"anyapp", "NetConnection.Connect.Success"}, {"EchoModule", "NetConnection.Connect.Success"},
                          {"echomodule", "NetConnection.Connect.InvalidApp"}, {"test", "NetConnection.Connect.InvalidApp"}};
    for (const Case& c : cases) {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        // EXPECT rather than ASSERT lets the remaining names be tried after a mismatch; the name
        // is printed to tell the cases apart.
        EXPECT_EQ(client.ConnectCode(c.app), c.code) << c.app;
    }
}

TEST_F(CommandsTest, StreamIdsCountUpAndStayUsedAfterDelete)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    EXPECT_EQ(client.CreateStream(), 1u);
    EXPECT_EQ(client.CreateStream(), 2u);
    // Transaction id 0 asks for no reply, so the next answer read belongs to the createStream that
    // follows. That one gets 3, not the freed 1.
    client.Call("deleteStream", 0, new AMFNumber(1));
    EXPECT_EQ(client.CreateStream(), 3u);
}

TEST_F(CommandsTest, OpenStreamsAreBoundedAndDeletedOnesFreeTheirSlot)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    // Fills the connection to its limit. The ids run from 1 to kMaxStreams without a gap, which
    // the id arithmetic below depends on.
    for (uint32_t id = 1; id <= NetConn::kMaxStreams; ++id) ASSERT_EQ(client.CreateStream(), id);
    // Sent as a plain call because CreateStream returns just an id, while the refusal's name,
    // transaction id and code are to be checked here.
    client.Call("createStream", 7);
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_error");
    EXPECT_EQ(reply.TransactionId(), 7);
    EXPECT_EQ(client.Code(reply), "NetStream.CreateStream.Failed");
    client.Call("deleteStream", 0, new AMFNumber(5));
    // The refused request used up its id.
    EXPECT_EQ(client.CreateStream(), NetConn::kMaxStreams + 2);
    // The deletion freed one slot and the request above took it, so this one is refused again; the
    // helper returns 0 for a refusal.
    EXPECT_EQ(client.CreateStream(), 0u);
}

TEST_F(CommandsTest, PublishingAnnouncementsAndTheirArgumentErrors)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    MCommand reply;
    // A number where the stream name belongs is the argument error. The connection survives it, as
    // the valid call that follows on the same client shows.
    client.Call("releaseStream", 4, new AMFNumber(1));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_error");
    EXPECT_EQ(client.Code(reply), "NetStream.releaseStream.Failed");
    client.Call("releaseStream", 5, new AMFString("cam"));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_result");
    EXPECT_EQ(reply.TransactionId(), 5);
    // This call brings two messages, the "onFCPublish" notice and then the "_result" with the
    // call's transaction id. Both must be read, or the leftover would be taken for the answer to
    // the next call.
    client.Call("FCPublish", 6, new AMFString("cam"));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onFCPublish");
    EXPECT_EQ(client.Code(reply), "NetStream.Publish.Start");
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_result");
    EXPECT_EQ(reply.TransactionId(), 6);
    // Here three messages come, in this order: the "onFCUnpublish" notice, an "onStatus" with the
    // unpublish code, and the "_result".
    client.Call("FCUnpublish", 7, new AMFString("cam"));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onFCUnpublish");
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onStatus");
    EXPECT_EQ(client.Code(reply), "NetStream.Unpublish.Success");
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_result");
}

TEST_F(CommandsTest, UnknownCommandWithoutAModuleClosesTheConnection)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    client.Call("whatever", 9);
    MCommand reply;
    // The close comes at once; the long wait only keeps a busy machine from reading a slow close
    // as a connection left open.
    EXPECT_FALSE(client.ReadCommand(reply, 30000));
    // ReadCommand returns false on a timeout as well, so the last read's result is what proves
    // that the server closed the connection.
    EXPECT_EQ(client.LastRead(), Client::kClosed);
}

TEST_F(CommandsTest, ModuleCallsReachTheModuleAndItsRepliesTheCaller)
{
    // Taken before the client connects, because clients of earlier tests may already have raised
    // the shared counter.
    int left = EchoModule::s_left;
    {
        // The inner scope ends the client's life before the wait below. Its leaving is what raises
        // s_left.
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        ASSERT_EQ(client.ConnectCode("EchoModule"), "NetConnection.Connect.Success");
        client.Call("hello", 11);
        MCommand reply;
        ASSERT_TRUE(client.ReadCommand(reply));
        EXPECT_STREQ(reply.Name(), "reply");
        EXPECT_EQ(reply.TransactionId(), 11);
    }
    // The notice of the reply sent and the client's leave reach the module on different tasks.
    for (int i = 0; i < 1500 && (EchoModule::s_left == left || EchoModule::s_sent == 0); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(EchoModule::s_left, left + 1);
    EXPECT_GE(EchoModule::s_sent, 1);
}

// Each call carries its client's handler id, so that a reply to the caller reaches only it.
TEST_F(CommandsTest, RepliesToTheCallerReachOnlyThatClient)
{
    CommandClient first;
    CommandClient second;
    for (CommandClient* client : {&first, &second}) {
        ASSERT_TRUE(client->Open(m_port));
        ASSERT_EQ(client->ConnectCode("EchoModule"), "NetConnection.Connect.Success");
    }
    // The calls go out in the opposite order to the connects, so replies handed out by order of
    // connection would end up at the wrong client.
    second.Call("hello", 22);
    first.Call("hello", 21);
    MCommand reply;
    ASSERT_TRUE(first.ReadCommand(reply));
    EXPECT_EQ(reply.TransactionId(), 21);
    ASSERT_TRUE(second.ReadCommand(reply));
    EXPECT_EQ(reply.TransactionId(), 22);
    // Had the replies gone to both clients, the other's would still be waiting here. The 300 ms
    // are a pause for such a stray message, and running out of time is the good outcome.
    EXPECT_FALSE(first.ReadCommand(reply, 300));
}

TEST_F(CommandsTest, ModuleThatFailsToStartIsStoppedAndDeleted)
{
    // Registering succeeds although Start will refuse. The deletion may come later, hence the
    // polling, up to 500 times 10 ms or 5 seconds.
    ASSERT_EQ(CmdExecutor::RegisterModule(new RefusingModule), 0);
    for (int i = 0; i < 500 && RefusingModule::s_deleted == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(RefusingModule::s_deleted, 1);
    CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    // The name must have gone with the module: a connect to it is answered like one to an
    // application that does not exist.
    EXPECT_EQ(client.ConnectCode("RefusingModule"), "NetConnection.Connect.InvalidApp");
}

TEST_F(CommandsTest, AdminSvrCommandIsIgnoredOnOtherApplications)
{
    uint32_t limit = m_server.GetConnMgr()->GetConnectionLimit();
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    MCommand command;
    command.SetName("adminSvr");
    command.AppendNumber(1);
    // The second number is the connection limit the command asks for, as the 77 in the next test
    // shows. Had the command been obeyed here, the limit would read 7 afterwards.
    command.AppendNumber(7);
    client.Send(command);
    client.CreateStream();  // a round trip: the command has been handled
    EXPECT_EQ(m_server.GetConnMgr()->GetConnectionLimit(), limit);
}

TEST_F(CommandsTest, AdminSvrAdmitsLoopbackWithoutATokenAndOnlyTheTokenWithOne)
{
    {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        ASSERT_EQ(client.ConnectCode("AdminSvr"), "NetConnection.Connect.Success");
        MCommand command;
        command.SetName("adminSvr");
        command.AppendNumber(1);
        command.AppendNumber(77);
        client.Send(command);
        // The command itself brings no answer that the test waits for. The createStream sent
        // behind it does, and by then the limit has been changed.
        client.CreateStream();
        EXPECT_EQ(m_server.GetConnMgr()->GetConnectionLimit(), 77u);
    }
    // Set while the server is running: it applies to the connects that follow, without a restart.
    SetAdminSvrToken("s3cret");
    {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        // The same loopback client that was admitted a moment ago is now refused: once a token is
        // set, the address alone no longer counts.
        EXPECT_EQ(client.ConnectCode("AdminSvr"), "NetConnection.Connect.Rejected");
    }
    {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        EXPECT_EQ(client.ConnectCode("AdminSvr?admintoken=wrong"), "NetConnection.Connect.Rejected");
    }
    {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        // The token travels as a query after the application name. The part before the question
        // mark still has to select the module, or the answer would be InvalidApp.
        EXPECT_EQ(client.ConnectCode("AdminSvr?admintoken=s3cret"), "NetConnection.Connect.Success");
    }
}

// A client that ends its publishing with "closeStream" or "deleteStream" hears on that stream
// that the name is unpublished; a stream that only plays hears nothing, and neither does one
// closed a second time.
TEST_F(CommandsTest, EndingAPublishingStreamAnswersUnpublishOnThatStream)
{
    const struct {
        const char* command;
        bool byStreamId;  // "deleteStream" names the stream in its argument, on stream 0
    } endings[] = {{"closeStream", false}, {"deleteStream", true}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.command);
        CommandClient client;
        ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
        const uint32_t player = client.CreateStream();
        const uint32_t publisher = client.CreateStream();
        // Each round publishes under its own name, so the second one cannot be refused because the
        // first round's name is still taken.
        const std::string name = std::string("ending-") + ending.command;
        // The query after the name is there to be dropped: the status expected below names the
        // stream without it.
        ASSERT_EQ(client.Publish(publisher, (name + "?videoKeyframeFrequency=5").c_str(), "live"),
                  "NetStream.Publish.Start");
        client.Play(player, name.c_str());
        // "closeStream" takes its stream from the message header and has no argument, while
        // "deleteStream" goes out on stream 0 with the id as a number.
        const auto end = [&](uint32_t stream) {
            if (ending.byStreamId) client.Call(ending.command, 0, new AMFNumber(stream));
            else client.Call(ending.command, 0, nullptr, stream);
        };
        // Three endings, of which one may be answered: the player's is silent, the publisher's
        // first brings the status, and its second finds nothing left to end.
        end(player);
        end(publisher);
        end(publisher);
        // A reply of its own after the endings: whatever they sent comes before it.
        client.Call("FCPublish", 9, new AMFString("marker"));
        MCommand reply;
        uint32_t stream = 0;
        std::vector<std::string> statuses;
        for (;;) {
            // A timeout ends the test here, so the loop cannot run on when the marker's answer
            // does not come. The stream id is read along with the command because the status must
            // arrive on the publisher's stream.
            ASSERT_TRUE(client.ReadCommand(reply, 5000, &stream));
            if (std::string(reply.Name()) == "onFCPublish") break;
            if (std::string(reply.Name()) != "onStatus") continue;
            const auto* info = dynamic_cast<const AMFUtils::AMFTable*>(reply.ValueAt(3));
            // A status without a description, or with one that is not a string, is kept with empty
            // text. It then shows up in the comparison as a mismatch.
            const AMFUtils::AMFVar* description = info != nullptr ? info->Find("description") : nullptr;
            statuses.push_back(std::to_string(stream) + " " + client.Code(reply) + " " +
                               (description != nullptr && description->TypeId() == AMFUtils::kAMFString
                                    ? static_cast<const AMFUtils::AMFString*>(description)->Text()
                                    : ""));
        }
        std::vector<std::string> unpublished;
        for (const std::string& status : statuses)
            if (status.find("NetStream.Unpublish.Success") != std::string::npos) unpublished.push_back(status);
        // With the player on stream 1 and the publisher on 2, the one entry of the first round is
        // "2 NetStream.Unpublish.Success ending-closeStream is now unpublished." The full list is
        // printed on failure, as the filter hides the play statuses.
        EXPECT_EQ(unpublished, std::vector<std::string>{std::to_string(publisher) +
                                                        " NetStream.Unpublish.Success " + name + " is now unpublished."})
            << testing::PrintToString(statuses);
    }
}

TEST_F(CommandsTest, PublishWithoutOrWithAnUnknownTypeIsLive)
{
    const char* types[] = {nullptr, "bogus"};
    for (const char* type : types) {
        CommandClient client;
        ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
        uint32_t stream = client.CreateStream();
        EXPECT_EQ(client.Publish(stream, "typeless", type), "NetStream.Publish.Start");
        // Live streams are listed under the published name with ".flv" added. The check needs the
        // client still connected, as the name goes away with its publisher.
        EXPECT_TRUE(LiveStreamExists("typeless.flv"));
    }
    // The client has gone out of scope, but the server notices that in its own time, so the name
    // is given up to 5 seconds to disappear.
    for (int i = 0; i < 500 && LiveStreamExists("typeless.flv"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(LiveStreamExists("typeless.flv"));
}

TEST_F(CommandsTest, SecondPublisherOfANameGetsBadName)
{
    CommandClient first;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(first));
    // "first" stays in scope to the end of the test, so its publishing still holds the name when
    // the second client asks for it.
    EXPECT_EQ(first.Publish(first.CreateStream(), "twice", "live"), "NetStream.Publish.Start");
    CommandClient second;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(second));
    EXPECT_EQ(second.Publish(second.CreateStream(), "twice", "live"), "NetStream.Publish.BadName");
}

TEST_F(CommandsTest, RecordNamesStayInsideTheirFolder)
{
    struct Case {
        const char* app;
        const char* name;
        const char* code;
    };
    // Names with a path in them are refused, whether they climb out of the folder or go deeper
    // into it; the plain name is accepted.
    const Case cases[] = {{"live", "../../escape", "NetStream.Publish.BadName"},
                          {"live", "a/b", "NetStream.Publish.BadName"},
                          {"live", "kept", "NetStream.Publish.Start"}};
    for (const Case& c : cases) {
        CommandClient client;
        ASSERT_TRUE(client.Open(m_port));
        ASSERT_EQ(client.ConnectCode(c.app), "NetConnection.Connect.Success");
        EXPECT_EQ(client.Publish(client.CreateStream(), c.name, "record"), c.code) << c.name;
    }
    struct stat info;
    // The accepted recording lies under the record root that SetUp chose, in a folder made up of
    // the application's name and "streams".
    EXPECT_EQ(stat(m_dir.File("Apps/live/streams/kept.flv").c_str(), &info), 0);
    EXPECT_NE(stat(m_dir.File("escape.flv").c_str(), &info), 0);
    EXPECT_NE(stat(m_dir.File("../escape.flv").c_str(), &info), 0);
    // A second "record" of the same name is refused: the file exists.
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    EXPECT_EQ(client.Publish(client.CreateStream(), "kept", "record"), "NetStream.Publish.BadName");
}

TEST_F(CommandsTest, FailedRecordingWriteIsReportedToThePublisher)
{
    // The recording's file is the full device: every write fails.
    ASSERT_EQ(system(("mkdir -p '" + m_dir.File("Apps/live/streams") + "'").c_str()), 0);
    // On Linux, /dev/full can be opened for writing but fails each write with "no space left".
    // Publishing therefore succeeds, and the error appears with the first data.
    ASSERT_EQ(symlink("/dev/full", m_dir.File("Apps/live/streams/full.flv").c_str()), 0);
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    uint32_t stream = client.CreateStream();
    // "append" and not "record", because the link already exists and "record" refuses an existing
    // file.
    ASSERT_EQ(client.Publish(stream, "full", "append"), "NetStream.Publish.Start");
    // One small video message (type 9) is enough to cause a write, and with it the failure that is
    // reported.
    ASSERT_TRUE(client.SendMessage(4, 9, stream, {0x17, 0x01, 0, 0, 0, 0xAA}));
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onStatus");
    EXPECT_EQ(client.Code(reply), "NetStream.Record.Failed");
}

TEST_F(CommandsTest, PlayOfAnUnpublishedNameIsNotFound)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    uint32_t stream = client.CreateStream();
    MCommand play;
    play.SetName("play");
    play.AppendString("nobody");
    play.AppendNumber(-1);
    client.Send(play, stream, 8);
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(client.Code(reply), "NetStream.Play.StreamNotFound");
    // For a name that does not exist the answer is an "onStatus" and not a "_result", so a client
    // cannot wait for the transaction id alone.
    client.Call("getStreamLength", 3, new AMFString("nobody"));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "onStatus");
    EXPECT_EQ(client.Code(reply), "NetStream.Play.StreamNotFound");
}

TEST_F(CommandsTest, LengthOfALiveStreamIsMinusOne)
{
    // The publisher has to outlive the question. It is a connection of its own, so the length is
    // asked by a client that has no part in the stream.
    CommandClient publisher;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(publisher));
    ASSERT_EQ(publisher.Publish(publisher.CreateStream(), "measured", "live"), "NetStream.Publish.Start");
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    client.Call("getStreamLength", 3, new AMFString("measured"));
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_STREQ(reply.Name(), "_result");
    ASSERT_NE(reply.ValueAt(3), nullptr);
    // The type is checked before the static_cast, which would not notice a value of another type.
    ASSERT_EQ(reply.ValueAt(3)->TypeId(), kAMFNumber);
    EXPECT_EQ(static_cast<AMFNumber*>(reply.ValueAt(3))->Value(), -1);
}

TEST_F(CommandsTest, PauseWithTooFewValuesFails)
{
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectLive(client));
    uint32_t stream = client.CreateStream();
    MCommand pause;
    pause.SetName("pause");
    // Just the pause flag is sent; the position that follows it in a complete RTMP "pause" is left
    // out.
    pause.AppendValue(new AMFBool(true));
    client.Send(pause, stream, 8);
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(client.Code(reply), "NetStream.Pause.Failed");
}

} // namespace
