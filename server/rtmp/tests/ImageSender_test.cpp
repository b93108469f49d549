// The image modules over loopback with a raw client: "getImage" with one name or an array of
// names through both module names, the bytes of the reply against the file, missing files,
// names that would leave the images folder, an image too large for one reply, and a client that
// leaves with files still queued.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AMFSequence.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "ImageSender.h"
#include "MCommand.h"
#include "NWMP/NWFileSystem.h"
#include "NWMP/NWOutputStream.h"
#include "RTMPServer.h"
#include "RawRtmpClient.h"
#include "support/CommandClient.h"

namespace {

using namespace RTMP;
using namespace AMFUtils;
using RTMPTest::CommandClient;

// The folder is found from the running module's own path, and "images/" is joined on as is, so
// that path has to end with a separator.
std::string ImagesFolder()
{
    char folder[4096];
    return std::string(NW::nw_get_module_path(nullptr, false, folder, sizeof folder)) + "images/";
}

// An AMF3 array of strings inside an AMF0 command, written byte by byte: the AMF0 switch marker,
// the array marker, the dense count, the empty name that ends the named part, then the strings.
class Amf3Names : public AMFVar {
public:
    explicit Amf3Names(std::vector<std::string> names) : m_names(std::move(names)) {}
    uint32_t TypeId() const override { return kAMFArray3; }
    bool Write(NW::NWOutputStream& out) override
    {
        // Counts go out as AMF3 integers shifted left by one with the low bit set, which marks a
        // value given inline and not by reference: three names give 3 << 1 | 1 = 7. One byte holds
        // such a number only up to 127, so the array can have at most 63 names.
        std::vector<uint8_t> bytes = {0x11, 0x09, static_cast<uint8_t>(m_names.size() << 1 | 1), 0x01};
        for (const std::string& name : m_names) {
            bytes.push_back(0x06);
            // The length follows the same one-byte rule: a name of 10 bytes is written as 21, and
            // 63 bytes is the longest that fits.
            bytes.push_back(static_cast<uint8_t>(name.size() << 1 | 1));
            bytes.insert(bytes.end(), name.begin(), name.end());
        }
        return out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
    }
    // The tests only send this value, so reading one back is refused.
    bool Read(NW::NWInputStream&) override { return false; }
    AMFVar* Clone() const override { return new Amf3Names(m_names); }

private:
    std::vector<std::string> m_names;
};

// The reply's information object entry of that name.
AMFVar* Info(MCommand& reply, const char* name)
{
    // A reply without a table at index 3 gives null, the same as a table without the entry. Text()
    // and the dynamic_casts in the tests both accept that null.
    auto* info = dynamic_cast<AMFTable*>(reply.ValueAt(3));
    return info != nullptr ? info->Find(name) : nullptr;
}

// A missing entry or one of another type becomes "(none)", so a comparison fails with readable
// text and no null is dereferenced.
std::string Text(AMFVar* value)
{
    auto* text = dynamic_cast<AMFString*>(value);
    return text != nullptr ? text->Text() : "(none)";
}

class ImageSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result is not checked because the folder may be there already. It is shared with
        // whatever else uses this module path, so the process id in the prefix keeps the files of
        // parallel runs apart.
        mkdir(ImagesFolder().c_str(), 0755);
        m_prefix = "img" + std::to_string(getpid()) + "_";
        ASSERT_EQ(m_server.Init(2, 100, 0, false), 0);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    void TearDown() override
    {
        // The server stops first, so that it no longer serves files while they are being removed.
        m_server.Stop();
        for (const std::string& file : m_files) unlink(file.c_str());
    }
    // A file of the images folder with bytes that differ from position to position.
    std::string MakeImage(const std::string& name, size_t size)
    {
        std::string path = ImagesFolder() + name;
        std::ofstream out(path, std::ios::binary);
        // The step of 7 is odd, so the values repeat only after 256 bytes, and the size shifts
        // where they start: a 10-byte file begins 10, 17, 24. Size 0 leaves an empty file.
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + size) & 0xFF));
        m_files.push_back(path);
        return path;
    }
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end the test as well. The same holds for GetImage().
    void Open(CommandClient& client, const char* module)
    {
        ASSERT_TRUE(client.Open(m_port));
        ASSERT_EQ(client.ConnectCode(module), "NetConnection.Connect.Success");
    }
    // Only sends the call; the caller reads the replies. The second argument, replyName, comes
    // back as the command name of each reply.
    static void GetImage(CommandClient& client, AMFVar* names, double transaction, const char* replyName = "onImage")
    {
        MCommand call;
        call.SetName("getImage");
        call.SetTransactionId(transaction);
        call.AppendValue(names);
        call.AppendValue(new AMFString(replyName));
        ASSERT_TRUE(client.Send(call));
    }
    // The image of a success reply, written to a file for cmp.
    std::string SaveImage(MCommand& reply, const std::string& name)
    {
        auto* bytes = dynamic_cast<AMF3BArray*>(Info(reply, "ImageData"));
        if (bytes == nullptr) return "";
        std::vector<uint8_t> data(bytes->m_bytes.GetLength());
        // Peek has to copy from the first byte, hence the rewind before it.
        bytes->m_bytes.Rewind();
        bytes->m_bytes.Peek(data.data(), static_cast<uint32_t>(data.size()));
        std::string path = ImagesFolder() + m_prefix + "received_" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before cmp opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        m_files.push_back(path);
        return path;
    }
    static bool SameFile(const std::string& a, const std::string& b)
    {
        // cmp exits with 0 only for equal contents, so an unreadable file counts as different too.
        // The single quotes keep spaces in a path together; a path must not contain a single quote
        // itself.
        return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
    }

    RTMPServer m_server;
    uint16_t m_port = 0;
    std::string m_prefix;
    std::vector<std::string> m_files;
};

TEST_F(ImageSenderTest, BothModulesSendTheFileBytesUnderImageData)
{
    // 70000 bytes is more than a 16-bit length can count (65535).
    std::string path = MakeImage(m_prefix + "logo.png", 70000);
    for (const char* module : {"ImageSender", "AdminSvr"}) {
        CommandClient client;
        ASSERT_NO_FATAL_FAILURE(Open(client, module));
        ASSERT_NO_FATAL_FAILURE(GetImage(client, new AMFString(m_prefix + "logo.png"), 5, "imageReply"));
        MCommand reply;
        ASSERT_TRUE(client.ReadCommand(reply)) << module;
        EXPECT_STREQ(reply.Name(), "imageReply");
        EXPECT_EQ(reply.TransactionId(), 5);
        EXPECT_EQ(Text(Info(reply, "code")), "NetConnection.Call.Success");
        EXPECT_EQ(Text(Info(reply, "name")), m_prefix + "logo.png");
        std::string received = SaveImage(reply, module);
        ASSERT_FALSE(received.empty());
        EXPECT_TRUE(SameFile(path, received)) << module;
    }
}

TEST_F(ImageSenderTest, AnArrayOfNamesIsAnsweredInOrderOneReplyEach)
{
    MakeImage(m_prefix + "a.png", 10);
    MakeImage(m_prefix + "c.png", 3000);
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(Open(client, "ImageSender"));
    // The last name differs in case from the c.png on disk and is still expected to be found. The
    // missing one in the middle must not end the queue.
    auto* names = new Amf3Names({m_prefix + "a.png", m_prefix + "missing.png", m_prefix + "C.PNG"});
    ASSERT_NO_FATAL_FAILURE(GetImage(client, names, 9));
    const char* codes[] = {"NetConnection.Call.Success", "NetConnection.Call.Failed", "NetConnection.Call.Success"};
    const size_t sizes[] = {10, 0, 3000};
    for (int i = 0; i < 3; ++i) {
        MCommand reply;
        ASSERT_TRUE(client.ReadCommand(reply)) << i;
        EXPECT_STREQ(reply.Name(), "onImage");
        EXPECT_EQ(Text(Info(reply, "code")), codes[i]) << i;
        auto* bytes = dynamic_cast<AMF3BArray*>(Info(reply, "ImageData"));
        EXPECT_EQ(bytes != nullptr ? bytes->m_bytes.GetLength() : 0u, sizes[i]) << i;
        if (sizes[i] == 0) {
            EXPECT_EQ(Text(Info(reply, "description")), "File not found!");
        }
    }
    MCommand extra;
    EXPECT_FALSE(client.ReadCommand(extra, 300));
}

TEST_F(ImageSenderTest, NamesThatAreNoPlainFileNameGetTheFailureReply)
{
    MakeImage(m_prefix + "ok.png", 100);
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(Open(client, "AdminSvr"));
    // Covers separators of both kinds, the parent folder alone, an absolute path and the empty
    // name.
    const std::string names[] = {"../Config/QRZ_Configure.xml", "a/b.png", "", "..", "..\\x", "/etc/passwd"};
    for (const std::string& name : names) {
        ASSERT_NO_FATAL_FAILURE(GetImage(client, new AMFString(name), 2));
        MCommand reply;
        ASSERT_TRUE(client.ReadCommand(reply)) << name;
        EXPECT_EQ(Text(Info(reply, "code")), "NetConnection.Call.Failed") << name;
        EXPECT_EQ(Info(reply, "ImageData"), nullptr) << name;
    }
    // After all those refusals the same connection must still serve a proper name.
    ASSERT_NO_FATAL_FAILURE(GetImage(client, new AMFString(m_prefix + "ok.png"), 3));
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(Text(Info(reply, "code")), "NetConnection.Call.Success");
}

TEST_F(ImageSenderTest, AnImageBeyondOneReplyFailsAndTheConnectionStays)
{
    std::string big = ImagesFolder() + m_prefix + "big.png";
    // The comma operator creates and registers the empty file first, then yields its path.
    // truncate() stretches it to 16,777,217 bytes without writing them, past the 16,777,215 that
    // RTMP's 24-bit message length can state.
    ASSERT_EQ(truncate((MakeImage(m_prefix + "big.png", 0), big).c_str(), 16 * 1024 * 1024 + 1), 0);
    MakeImage(m_prefix + "small.png", 50);
    CommandClient client;
    ASSERT_NO_FATAL_FAILURE(Open(client, "ImageSender"));
    ASSERT_NO_FATAL_FAILURE(GetImage(client, new AMFString(m_prefix + "big.png"), 1));
    MCommand reply;
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(Text(Info(reply, "code")), "NetConnection.Call.Failed");
    ASSERT_NO_FATAL_FAILURE(GetImage(client, new AMFString(m_prefix + "small.png"), 2));
    ASSERT_TRUE(client.ReadCommand(reply));
    EXPECT_EQ(Text(Info(reply, "code")), "NetConnection.Call.Success");
}

TEST_F(ImageSenderTest, ImagePathTakesOnlyPlainNamesInsideTheFolder)
{
    std::string path = MakeImage(m_prefix + "case.png", 1);
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(ImageSender::ImagePath(ImagesFolder(), m_prefix + "CASE.png"), path);
    std::string link = ImagesFolder() + m_prefix + "link.png";
    ASSERT_EQ(symlink("/etc/hostname", link.c_str()), 0);
    // Cleanup unlinks the link itself and leaves its target alone.
    m_files.push_back(link);
    EXPECT_EQ(ImageSender::ImagePath(ImagesFolder(), m_prefix + "link.png"), "");
    // The explicit length of 10 keeps the null and the "x" behind it; without it the string would
    // end at "case.png".
    EXPECT_EQ(ImageSender::ImagePath(ImagesFolder(), std::string("case.png\0x", 10)), "");
}

// The module alone: one reply in flight per client, the next only on the sent notice, and a
// client that has left gets nothing more.
class RecordingResponder : public IModResponder {
public:
    void Send(const MCommand& message, int scope) override
    {
        EXPECT_EQ(scope, kCaller);
        names.push_back(Text(Info(const_cast<MCommand&>(message), "name")));
    }
    std::vector<std::string> names;
};

TEST(ImageSenderModule, RepliesWaitForTheSentNoticeAndStopWhenTheClientLeaves)
{
    ImageSender module;
    RecordingResponder responder;
    ASSERT_EQ(module.Start(&responder), 0);
    auto call = [&](uint32_t handlerId) {
        MCommand message;
        message.SetName("getImage");
        // No server is running here, so the test sets the id that OnSent() and OnClientLeft()
        // later use to name the client.
        message.m_handlerId = handlerId;
        auto* names = new AMF3Array;
        for (const char* name : {"x1", "x2", "x3"}) names->m_dense.push_back(new AMFString(name));
        message.AppendValue(names);
        message.AppendValue(new AMFString("onImage"));
        module.OnCall(message);
    };
    call(7);
    EXPECT_EQ(responder.names, std::vector<std::string>{"x1"});
    // A notice with 2 releases nothing; the one with 1 below lets "x2" go.
    module.OnSent(7, 2);
    EXPECT_EQ(responder.names.size(), 1u);
    module.OnSent(7, 1);
    EXPECT_EQ(responder.names, (std::vector<std::string>{"x1", "x2"}));
    module.OnClientLeft(7);
    // "x3" was still queued when the client left, so this notice would send it if the queue had
    // survived.
    module.OnSent(7, 1);
    EXPECT_EQ(responder.names.size(), 2u);
    // Another command is ignored.
    MCommand other;
    // One letter more than "getImage", so a match on the beginning of the name would be caught.
    other.SetName("getImages");
    module.OnCall(other);
    EXPECT_EQ(responder.names.size(), 2u);
}

} // namespace
