// Remote shared objects over loopback with raw clients: the first and a later use, changes with
// their versions, messages to every client, removals, a fresh start after every client left,
// type-16 messages, and many clients with a stream of changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "RTMPServer.h"
#include "RawRtmpClient.h"
#include "NWMP/NWLogFunctions.h"
#include "SharedObject.h"
#include "support/LogCapture.h"
#include "support/SharedObjectClient.h"

namespace {

using namespace RTMP;
using namespace AMFUtils;
using RTMPTest::SharedObjectClient;

MSOEvent* Use() { return new MSOEvent(MSOEvent::kUse); }

MSOEvent* Change(const char* name, double value)
{
    auto* event = new MSOEvent(MSOEvent::kRequestChange);
    event->SetName(name);
    event->SetValue(new AMFNumber(value));
    return event;
}

MSOEvent* Named(uint8_t type, const char* name)
{
    auto* event = new MSOEvent(type);
    event->SetName(name);
    return event;
}

MSOEvent* Message(const char* handler, const char* argument)
{
    auto* event = new MSOEvent(MSOEvent::kSendMessage);
    event->SetValue(new AMFString(handler));
    event->AddValue(new AMFString(argument));
    return event;
}

std::string Text(const AMFVar* value)
{
    auto* text = dynamic_cast<const AMFString*>(value);
    return text != nullptr ? text->Text() : "(none)";
}

// A change of a property to a text of that many bytes.
MSOEvent* ChangeText(const std::string& name, size_t bytes)
{
    auto* event = new MSOEvent(MSOEvent::kRequestChange);
    event->SetName(name.c_str());
    event->SetValue(new AMFString(std::string(bytes, 'x').c_str()));
    return event;
}

// The requester's answer to a use or a change: "use", "success", the code of a status event, or
// "(none)".
std::string Answer(SharedObjectClient& client)
{
    MSharedObject reply;
    if (!client.ReadShared(reply) || reply.Events().empty()) return "(none)";
    const MSOEvent* event = reply.Events()[0];
    if (event->m_type == MSOEvent::kUseSuccess) return "use";
    if (event->m_type == MSOEvent::kSuccess) return "success";
    if (event->m_type != MSOEvent::kStatus || event->Name() == nullptr) return "(other)";
    return std::string(event->Name()) + "/" + Text(event->Value());
}

// The event types of a message, in order.
std::vector<int> Types(const MSharedObject& message)
{
    std::vector<int> types;
    for (const MSOEvent* event : message.Events()) types.push_back(event->m_type);
    return types;
}

// The properties an "onInitialize" carries, as "name=value" in order.
std::vector<std::string> Initialized(const MSharedObject& message)
{
    std::vector<std::string> entries;
    if (message.Events().size() != 3) return {"(not three events)"};
    const MSOEvent* initialize = message.Events()[2];
    if (Text(initialize->Value()) != "onInitialize" || initialize->Values().size() != 1) return {"(no onInitialize)"};
    auto* object = dynamic_cast<const AMFTable*>(initialize->Values()[0]);
    if (object == nullptr) return {"(no object)"};
    for (auto* entry = object->Entries().IsEmpty() ? nullptr : object->Entries().Begin(); entry != nullptr;
         entry = object->Entries().NextOf(entry)) {
        auto* number = dynamic_cast<const AMFNumber*>(entry->m_value);
        entries.push_back(entry->m_name + "=" + (number ? std::to_string(int(number->Value())) : "?"));
    }
    return entries;
}

// A change event as it arrives: its one named entry.
const AMFTableEntry* Changed(const MSharedObject& message)
{
    if (message.Events().size() != 1 || message.Events()[0]->Values().size() != 1) return nullptr;
    return static_cast<const AMFTableEntry*>(message.Events()[0]->Values()[0]);
}

bool WaitUntilGone()
{
    for (int i = 0; i < 500; ++i) {
        if (SharedObject::Count() == 0 && SOHandler::Count() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SharedObjectTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.Init(2, 200, 0, false), 0);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    void TearDown() override { m_server.Stop(); }

    std::unique_ptr<SharedObjectClient> Join(const char* name)
    {
        auto client = std::make_unique<SharedObjectClient>();
        EXPECT_TRUE(client->ConnectLive(m_port));
        EXPECT_TRUE(client->SendRequest(name, {Use()}, GetParam()));
        MSharedObject reply;
        EXPECT_TRUE(client->ReadShared(reply));
        EXPECT_EQ(Types(reply), (std::vector<int>{MSOEvent::kUseSuccess, MSOEvent::kClear, MSOEvent::kSendMessage}));
        m_lastInitialized = Initialized(reply);
        return client;
    }

    RTMPServer m_server;
    uint16_t m_port = 0;
    std::vector<std::string> m_lastInitialized;
};

// The first and a later client, a change, a message, a removal, then a fresh start; for type 19
// and type 16 alike.
TEST_P(SharedObjectTest, ClientsShareChangesMessagesAndRemovals)
{
    const bool amf3 = GetParam();
    auto a = Join("room");
    EXPECT_TRUE(m_lastInitialized.empty());
    auto b = Join("room");
    EXPECT_TRUE(m_lastInitialized.empty());

    ASSERT_TRUE(a->SendRequest("room", {Change("x", 7)}, amf3));
    MSharedObject change, success;
    ASSERT_TRUE(b->ReadShared(change));
    ASSERT_EQ(Types(change), std::vector<int>{MSOEvent::kChange});
    EXPECT_EQ(change.m_name, "room");
    EXPECT_EQ(change.m_version, 1u);
    EXPECT_EQ(change.m_type, amf3 ? 16u : 19u);
    ASSERT_NE(Changed(change), nullptr);
    EXPECT_EQ(Changed(change)->m_name, "x");
    auto* seven = dynamic_cast<const AMFNumber*>(Changed(change)->m_value);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->Value(), 7);
    ASSERT_TRUE(a->ReadShared(success));
    ASSERT_EQ(Types(success), std::vector<int>{MSOEvent::kSuccess});
    EXPECT_EQ(success.m_version, 1u);
    EXPECT_STREQ(success.Events()[0]->Name(), "x");

    auto c = Join("room");
    EXPECT_EQ(m_lastInitialized, std::vector<std::string>{"x=7"});

    ASSERT_TRUE(a->SendRequest("room", {Message("chat", "hello")}, amf3));
    for (SharedObjectClient* client : {a.get(), b.get(), c.get()}) {
        MSharedObject message;
        ASSERT_TRUE(client->ReadShared(message));
        ASSERT_EQ(Types(message), std::vector<int>{MSOEvent::kSendMessage});
        EXPECT_EQ(Text(message.Events()[0]->Value()), "chat");
        ASSERT_EQ(message.Events()[0]->Values().size(), 1u);
        EXPECT_EQ(Text(message.Events()[0]->Values()[0]), "hello");
    }

    ASSERT_TRUE(a->SendRequest("room", {Named(MSOEvent::kRequestRemove, "x")}, amf3));
    for (SharedObjectClient* client : {b.get(), c.get()}) {
        MSharedObject removed;
        ASSERT_TRUE(client->ReadShared(removed));
        ASSERT_EQ(Types(removed), std::vector<int>{MSOEvent::kRemove});
        EXPECT_STREQ(removed.Events()[0]->Name(), "x");
        EXPECT_EQ(removed.m_version, 2u);
    }
    EXPECT_TRUE(a->QuietFor(200)) << "the remover gets no event";
    auto d = Join("room");
    EXPECT_TRUE(m_lastInitialized.empty()) << "a removed property is gone for later clients";

    // Every client leaves: the next use of the name starts empty.
    ASSERT_TRUE(a->SendRequest("room", {Change("y", 1)}, amf3));
    ASSERT_TRUE(a->ReadShared(success));
    a.reset();
    b.reset();
    c.reset();
    d.reset();
    ASSERT_TRUE(WaitUntilGone());
    auto e = Join("room");
    EXPECT_TRUE(m_lastInitialized.empty());
}

// Requests that change nothing: no shared object for an empty name, a change without a name, a
// message without a handler name, and a release, which keeps the client a member.
TEST_P(SharedObjectTest, RequestsWithoutNamesChangeNothing)
{
    const bool amf3 = GetParam();
    auto a = Join("board");
    auto b = Join("board");
    ASSERT_TRUE(a->SendRequest("", {Use()}, amf3));
    EXPECT_TRUE(a->QuietFor(200));

    auto* unnamed = new MSOEvent(MSOEvent::kSendMessage);
    unnamed->SetValue(new AMFNumber(1));  // a number where the handler name belongs
    ASSERT_TRUE(a->SendRequest("board", {new MSOEvent(MSOEvent::kRelease), unnamed, Change("late", 1)}, amf3));
    EXPECT_TRUE(b->QuietFor(200)) << "the unnamed message ends the request";

    ASSERT_TRUE(a->SendRequest("board", {Change("z", 2)}, amf3));
    MSharedObject change;
    ASSERT_TRUE(b->ReadShared(change));
    EXPECT_EQ(change.m_version, 1u) << "nothing before counted";
}

// One connection uses a bounded number of names: past it, a use is refused with a status and a log
// line, nothing is made for the name, and all it held goes when it closes.
TEST_P(SharedObjectTest, NamesOfOneConnectionAreBounded)
{
    const bool amf3 = GetParam();
    RTMPTest::LogCapture log;
    {
        SharedObjectClient client;
        ASSERT_TRUE(client.ConnectLive(m_port));
        for (uint32_t i = 0; i < SharedObject::kMaxNamesPerConnection; ++i) {
            ASSERT_TRUE(client.SendRequest(("n" + std::to_string(i)).c_str(), {Use()}, amf3));
            ASSERT_EQ(Answer(client), "use") << i;
        }
        ASSERT_TRUE(client.SendRequest("one-too-many", {Use()}, amf3));
        EXPECT_EQ(Answer(client), "SharedObject.ObjectCreationFailed/error");
        EXPECT_EQ(SharedObject::Count(), SharedObject::kMaxNamesPerConnection);
        // A name it already uses still serves it.
        ASSERT_TRUE(client.SendRequest("n0", {Change("a", 1)}, amf3));
        EXPECT_EQ(Answer(client), "success");
    }
    EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, "Shared object one-too-many refused"));
    EXPECT_TRUE(WaitUntilGone()) << SharedObject::Count() << " shared objects left";
    auto next = Join("one-too-many");
    EXPECT_TRUE(m_lastInitialized.empty());
}

// Properties are bounded in bytes per shared object, per connection that set them, and in all;
// a refused change is answered with a status, reaches no one else and counts no version.
TEST_P(SharedObjectTest, PropertyBytesAreBoundedPerObjectPerConnectionAndInAll)
{
    const bool amf3 = GetParam();
    // A name of three characters and a text of 60000 bytes with its marker and length.
    constexpr uint64_t kProperty = 3 + 1 + 2 + 60000;
    constexpr uint32_t kPerObject = SharedObject::kMaxObjectBytes / kProperty;
    constexpr uint32_t kPerConnection = SharedObject::kMaxConnectionBytes / kProperty;
    constexpr uint32_t kInAll = SharedObject::kMaxTotalBytes / kProperty;
    auto watcher = Join("o0");
    // Sets properties p00, p01, ... into "o0", "o1", ..., kPerObject to each, until one is refused;
    // the count of those set.
    auto fill = [&](SharedObjectClient& client, const std::string& prefix, uint32_t limit) {
        std::string refused;
        uint32_t set = 0;
        for (uint32_t i = 0; i < limit && refused.empty(); ++i) {
            std::string object = prefix + std::to_string(i / kPerObject);
            char name[4];
            std::snprintf(name, sizeof name, "p%02u", i % kPerObject);
            if (i % kPerObject == 0) {
                EXPECT_TRUE(client.SendRequest(object.c_str(), {Use()}, amf3));
                EXPECT_EQ(Answer(client), "use");
            }
            EXPECT_TRUE(client.SendRequest(object.c_str(), {ChangeText(name, 60000)}, amf3));
            std::string answer = Answer(client);
            if (answer == "success") ++set;
            else refused = answer;
        }
        EXPECT_EQ(refused, "SharedObject.NoWriteAccess/error");
        return set;
    };
    SharedObjectClient first;
    ASSERT_TRUE(first.ConnectLive(m_port));
    // One object: the next property past its bytes is refused, and the watcher hears nothing of it.
    std::vector<MSOEvent*> full;
    for (uint32_t i = 0; i <= kPerObject; ++i) {
        char name[4];
        std::snprintf(name, sizeof name, "p%02u", i);
        full.push_back(ChangeText(name, 60000));
    }
    ASSERT_TRUE(first.SendRequest("o0", {Use()}, amf3));
    ASSERT_EQ(Answer(first), "use");
    uint32_t accepted = 0;
    std::string refusal;
    for (MSOEvent* event : full) {
        ASSERT_TRUE(first.SendRequest("o0", {event}, amf3));
        std::string answer = Answer(first);
        if (answer == "success") ++accepted;
        else refusal = answer;
    }
    EXPECT_EQ(accepted, kPerObject);
    EXPECT_EQ(refusal, "SharedObject.NoWriteAccess/error");
    for (uint32_t i = 0; i < kPerObject; ++i) {
        MSharedObject change;
        ASSERT_TRUE(watcher->ReadShared(change));
        EXPECT_EQ(change.m_version, i + 1);
    }
    EXPECT_TRUE(watcher->QuietFor(200));
    // One connection in all: its objects together hold what it may set.
    EXPECT_EQ(fill(first, "q", kPerConnection * 2), kPerConnection - kPerObject);
    // In all: connections each as full as they may be, until the total is reached.
    std::vector<std::unique_ptr<SharedObjectClient>> others;
    uint32_t total = kPerConnection;
    while (total + kPerConnection <= kInAll) {
        others.push_back(std::make_unique<SharedObjectClient>());
        ASSERT_TRUE(others.back()->ConnectLive(m_port));
        ASSERT_EQ(fill(*others.back(), "r" + std::to_string(others.size()) + "-", kPerConnection * 2), kPerConnection);
        total += kPerConnection;
    }
    others.push_back(std::make_unique<SharedObjectClient>());
    ASSERT_TRUE(others.back()->ConnectLive(m_port));
    EXPECT_EQ(fill(*others.back(), "last-", kPerConnection * 2), kInAll - total);
    EXPECT_LE(SharedObject::TotalBytes(), SharedObject::kMaxTotalBytes);
    EXPECT_GT(SharedObject::TotalBytes() + kProperty, SharedObject::kMaxTotalBytes);
}

INSTANTIATE_TEST_SUITE_P(Types, SharedObjectTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Amf3Type16" : "Type19"; });

class SharedObjectLoadTest : public SharedObjectTest {};

// Fifty clients on one shared object: a thousand changes from one of them reach every other in
// order with consecutive versions while other clients join and leave, and nothing is left once
// they have gone.
TEST_P(SharedObjectLoadTest, ThousandChangesReachFortyNineClientsInOrder)
{
    constexpr int kClients = 50;
    constexpr int kChanges = 1000;
    std::vector<std::unique_ptr<SharedObjectClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Join("stage"));
    std::thread writer([&] {
        for (int i = 0; i < kChanges; ++i) clients[0]->SendRequest("stage", {Change("n", i)}, GetParam());
    });
    // Guests come and go until every reader has its changes; each one that gets in is answered its
    // use (a loaded server may be too slow for a guest's handshake: that guest does not count).
    std::atomic<bool> reading{true};
    int visits = 0, unanswered = 0;
    std::thread visitor([&] {
        for (int attempt = 0; (reading || visits < 3) && attempt < 200; ++attempt) {
            SharedObjectClient guest;
            if (!guest.ConnectLive(m_port)) continue;
            ++visits;
            bool answered = guest.SendRequest("stage", {Use()}, GetParam());
            // Changes handled before the use reach the guest first.
            for (MSharedObject reply; answered;) {
                answered = guest.ReadShared(reply, 30000) && !reply.Events().empty();
                if (answered && reply.Events()[0]->m_type != MSOEvent::kChange) {
                    answered = reply.Events()[0]->m_type == MSOEvent::kUseSuccess;
                    break;
                }
            }
            if (!answered) ++unanswered;
        }
    });
    std::vector<std::thread> readers;
    std::vector<int> inOrder(kClients, 0);
    for (int c = 1; c < kClients; ++c)
        readers.emplace_back([&, c] {
            for (int i = 0; i < kChanges; ++i) {
                MSharedObject change;
                if (!clients[c]->ReadShared(change, 10000) || change.m_version != uint32_t(i + 1)) return;
                const AMFTableEntry* entry = Changed(change);
                auto* value = entry != nullptr ? dynamic_cast<const AMFNumber*>(entry->m_value) : nullptr;
                if (value == nullptr || value->Value() != i) return;
                ++inOrder[c];
            }
        });
    writer.join();
    for (std::thread& reader : readers) reader.join();
    reading = false;
    visitor.join();
    EXPECT_GE(visits, 3);
    EXPECT_EQ(unanswered, 0);
    for (int c = 1; c < kClients; ++c) EXPECT_EQ(inOrder[c], kChanges) << "client " << c;

    clients.clear();
    EXPECT_TRUE(WaitUntilGone()) << SharedObject::Count() << " shared objects, " << SOHandler::Count()
                                 << " handlers left";
}

INSTANTIATE_TEST_SUITE_P(Types, SharedObjectLoadTest, ::testing::Values(false));

} // namespace
