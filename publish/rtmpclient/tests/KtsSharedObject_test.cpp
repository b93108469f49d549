// Shared objects fed as messages: the name checks, two objects of one key sharing a state, the
// messages to the server as bytes, and the server's events as bytes with what the sink hears.
#include "publish/rtmpclient/KtsSharedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "publish/rtmpclient/KtsNetConnection.h"
#include "publish/rtmpclient/TCSharedState.h"
#include "publish/rtmpclient/tests/RecordingSinks.h"

namespace rtmpclient {
namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a text as a 16-bit big-endian length and its bytes, with no terminator: "p" gives 0, 1,
// 'p'. The prefix has no room for lengths above 65535. Inside this unnamed namespace the name
// hides rtmpclient::Text(const char*) of RecordingSinks.h, so Text("p") gives bytes here, not a
// std::string.
Bytes Text(const std::string& text) {
  Bytes out(text.size() + 2);
  out[0] = uint8_t(text.size() >> 8);
  out[1] = uint8_t(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 2);
  return out;
}

Bytes U32(uint32_t value) { return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Frames an event as its type, a 32-bit big-endian data length and the data: Event(5, Text("p"))
// is 5, 0, 0, 0, 3, 0, 1, 'p'. An event without data still carries its zero length, five bytes in
// total.
Bytes Event(uint8_t type, const Bytes& data) { return Join({{type}, U32(uint32_t(data.size())), data}); }

// Puts the header before the events: name, version, persistence and four zero bytes. The
// persistence here is the value on the wire, where 2 marks the persistent object that
// getSharedObject() takes as 1.
Bytes Message(const std::string& name, uint32_t version, uint32_t persistence, std::initializer_list<Bytes> events) {
  Bytes out = Join({Text(name), U32(version), U32(persistence), U32(0)});
  for (const Bytes& event : events) out.insert(out.end(), event.begin(), event.end());
  return out;
}

const Bytes kNumberOne = {0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};  // AMF0 number 1.0
const Bytes kNumberTwo = {0, 0x40, 0, 0, 0, 0, 0, 0, 0};
// As a property's value this stands for removal: setProperty() then sends event 10 with the bare
// name instead of event 3 with a value.
const Bytes kNull = {5};
const Bytes kUseSuccess = Event(11, {});

struct RecordingSink : ISharedObjectSink {
  void OnMessage(const char* handler, const uint8_t* bytes, uint32_t length) override {
    seen.push_back(std::string("message ") + handler + " " + std::to_string(length));
    (void)bytes;
  }
  // The lengths expected from the incoming cases fit the value held before the event: 0 for a
  // property not known until then, 9 for a local number, 1 for a local null.
  void OnSync(const char* code, const char* name, const uint8_t*, uint32_t length) override {
    seen.push_back(std::string(code) + " " + name + " " + std::to_string(length));
  }
  std::vector<std::string> seen;
};

// The state gets pointers to the sink and to this object, so it is declared last: it is built
// after sink and sent, and destroyed before them.
struct StateUnderTest {
  explicit StateUnderTest(bool persistent = false)
      : state("room", "rtmp://h/app", persistent, &sink, &StateUnderTest::record, this) {}
  static void record(void* self, const Bytes& body) { static_cast<StateUnderTest*>(self)->sent.push_back(body); }
  RecordingSink sink;
  std::vector<Bytes> sent;
  TCSharedState state;
};

TEST(SharedObjectName, RefusesWhatCouldEscapeOrBreakAPath) {
  // Two dots are refused as a whole path part, with or without a leading slash, but pass as the
  // start of a longer one: "../up" fails, "..x/y" does not.
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"chat", true},    {"a/b/c", true},  {"/..x", true},   {"..x/y", true},  {"", false},
               {"a//b", false},   {"../up", false}, {"/../up", false}, {"a:b", false}, {"a?b", false},
               {"a\tb", false},   {"~home", false}, {"a\\b", false},  {"a,b", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidSharedObjectName(c.name), c.valid) << c.name;
  EXPECT_FALSE(IsValidSharedObjectName(nullptr));
}

TEST(KtsSharedObject, RefusedNameOrPersistenceGivesAnObjectThatDoesNothing) {
  RecordingConnectionSink sink;
  KtsNetConnection connection(sink);
  for (const auto& [name, persistence] : {std::pair{"a//b", 0}, {"../x", 1}, {"fine", 2}}) {
    ISharedObject* object = connection.getSharedObject(name, persistence, nullptr);
    // A refusal is not a null pointer: the caller gets an object whose calls fail, and which is
    // still handed back through releaseSharedObject().
    ASSERT_NE(object, nullptr);
    uint8_t buffer[16];
    EXPECT_FALSE(object->connect()) << name;
    EXPECT_FALSE(object->setProperty("p", kNumberOne.data(), uint32_t(kNumberOne.size())));
    EXPECT_EQ(object->getProperty("p", buffer, sizeof buffer), 0);
    EXPECT_FALSE(object->sendMessage("h", nullptr, 0));
    connection.releaseSharedObject(object);
  }
}

TEST(KtsSharedObject, ObjectsOfOneNameAndPersistenceShareTheirProperties) {
  RecordingConnectionSink sink;
  KtsNetConnection connection(sink);
  ISharedObject* first = connection.getSharedObject("room", 1, nullptr);
  ISharedObject* second = connection.getSharedObject("room", 1, nullptr);
  ISharedObject* other = connection.getSharedObject("room", 0, nullptr);
  ASSERT_TRUE(first->setProperty("score", kNumberTwo.data(), uint32_t(kNumberTwo.size())));
  uint8_t buffer[16];
  ASSERT_EQ(second->getProperty("score", buffer, sizeof buffer), int32_t(kNumberTwo.size()));
  EXPECT_EQ(Bytes(buffer, buffer + kNumberTwo.size()), kNumberTwo);
  EXPECT_EQ(other->getProperty("score", buffer, sizeof buffer), 0);
  // Too small a buffer gets nothing.
  EXPECT_EQ(second->getProperty("score", buffer, 4), 0);
  // Releasing one object must leave the shared state to the other that still uses it.
  connection.releaseSharedObject(first);
  EXPECT_EQ(second->getProperty("score", buffer, sizeof buffer), int32_t(kNumberTwo.size()));
}

TEST(KtsSharedObject, TheSessionHandsMessagesToTheStateOfTheirKey) {
  RecordingConnectionSink sink;
  KtsNetConnection connection(sink);
  RecordingSink objectSink;
  ISharedObject* object = connection.getSharedObject("room", 1, &objectSink);
  const Bytes change = Event(4, Join({Text("p"), kNumberOne}));
  const Bytes transient = Message("room", 1, 0, {kUseSuccess, change});
  // The name matches, but persistence 0 belongs to another key than the object's 1, so the sink
  // hears nothing.
  connection.session().onSharedObjectMessage(0, 19, transient.data(), uint32_t(transient.size()));
  EXPECT_TRUE(objectSink.seen.empty()) << "persistence differs";
  const Bytes persistent = Message("room", 1, 2, {kUseSuccess, change});
  connection.session().onSharedObjectMessage(0, 19, persistent.data(), uint32_t(persistent.size()));
  uint8_t buffer[16];
  EXPECT_EQ(object->getProperty("p", buffer, sizeof buffer), int32_t(kNumberOne.size()));
  // The 0 shows that p was still unknown when this change came, so the first message left nothing
  // behind.
  EXPECT_EQ(objectSink.seen, std::vector<std::string>{"change p 0"});
}

TEST(TCSharedState, MessagesToTheServer) {
  StateUnderTest s(true);
  s.state.connect();
  ASSERT_TRUE(s.state.sendMessage("hello", kNumberOne.data(), uint32_t(kNumberOne.size())));
  ASSERT_TRUE(s.state.setProperty("p", kNumberOne.data(), uint32_t(kNumberOne.size())));
  // Not yet confirmed: the local value changes, nothing goes out.
  ASSERT_TRUE(s.state.setProperty("p", kNumberTwo.data(), uint32_t(kNumberTwo.size())));
  ASSERT_TRUE(s.state.setProperty("gone", kNull.data(), 1));
  EXPECT_FALSE(s.state.setProperty("bad", kNumberOne.data(), 4)) << "a cut number is no value";
  // The five accepted calls give four messages, in call order: connect, "hello", the first p and
  // the removal. The refused cut number adds none.
  const std::vector<Bytes> expected = {
      Message("room", 0, 2, {Event(1, {})}),
      Message("room", 0, 2, {Event(6, Join({{2}, Text("hello"), kNumberOne}))}),
      Message("room", 0, 2, {Event(3, Join({Text("p"), kNumberOne}))}),
      Message("room", 0, 2, {Event(10, Text("gone"))}),
  };
  EXPECT_EQ(s.sent, expected);
  uint8_t buffer[16];
  ASSERT_EQ(s.state.getProperty("p", buffer, sizeof buffer), int32_t(kNumberTwo.size()));
  EXPECT_EQ(Bytes(buffer, buffer + kNumberTwo.size()), kNumberTwo);
  // Once confirmed, the next change goes out with the change count as its version.
  const Bytes success = Message("room", 2, 2, {kUseSuccess, Event(5, Text("p"))});
  // Event 5 confirms p and so ends its pending change; without it the set below would again stay
  // local.
  s.state.apply(success.data(), uint32_t(success.size()));
  ASSERT_TRUE(s.state.setProperty("p", kNumberOne.data(), uint32_t(kNumberOne.size())));
  EXPECT_EQ(s.sent.back(), Message("room", 2, 2, {Event(3, Join({Text("p"), kNumberOne}))}));
}

struct IncomingCase {
  const char* name;
  std::vector<Bytes> localChanges;  // property "p" set locally first, values in order
  Bytes message;
  std::vector<std::string> heard;
  bool pKnownAfter;
};

class SharedStateIncoming : public ::testing::TestWithParam<IncomingCase> {};

TEST_P(SharedStateIncoming, AppliesTheEventsAndTellsTheSink) {
  const IncomingCase& c = GetParam();
  StateUnderTest s;
  // A value set here is still unconfirmed when the server's event arrives, which decides between
  // "change" and "reject".
  for (const Bytes& value : c.localChanges) s.state.setProperty("p", value.data(), uint32_t(value.size()));
  s.state.apply(c.message.data(), uint32_t(c.message.size()));
  EXPECT_EQ(s.sink.seen, c.heard);
  uint8_t buffer[16];
  EXPECT_EQ(s.state.getProperty("p", buffer, sizeof buffer) > 0, c.pKnownAfter);
}

const Bytes kChangeP = Event(4, Join({Text("p"), kNumberTwo}));

// Traced for ChangeAgainstALocalChangeIsAReject: p is set to 1.0 and unconfirmed, the server
// changes it to 2.0, and the sink hears "reject p 9" instead of "change p 0"; p stays known. The
// notifications of a message come last event first, so changes of p then q are heard as q, p.
// Clear empties the object without telling the sink. The event past the end claims 99 bytes where
// two follow, and is dropped. The case names become test names, so they hold letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Events, SharedStateIncoming,
    ::testing::ValuesIn(std::vector<IncomingCase>{
        {"SkippedUntilUseSuccess", {}, Message("room", 1, 0, {kChangeP, kUseSuccess}), {}, false},
        {"ChangeOfANewProperty", {}, Message("room", 1, 0, {kUseSuccess, kChangeP}), {"change p 0"}, true},
        {"ChangeAgainstALocalChangeIsAReject", {kNumberOne}, Message("room", 1, 0, {kUseSuccess, kChangeP}),
         {"reject p 9"}, true},
        {"SuccessConfirms", {kNumberOne}, Message("room", 1, 0, {kUseSuccess, Event(5, Text("p"))}),
         {"success p 9"}, true},
        {"ConfirmedRemovalRemoves", {kNull}, Message("room", 1, 0, {kUseSuccess, Event(5, Text("p"))}),
         {"success p 1"}, false},
        {"RemoveDeletes", {kNumberOne}, Message("room", 1, 0, {kUseSuccess, Event(9, Text("p"))}), {"delete p 9"},
         false},
        {"ClearRemovesAll", {kNumberOne}, Message("room", 1, 0, {kUseSuccess, Event(8, {})}), {}, false},
        {"SendMessageReachesTheSink", {},
         Message("room", 0, 0, {kUseSuccess, Event(6, Join({{2}, Text("chat"), kNumberOne}))}), {"message chat 9"},
         false},
        {"NotificationsInReverseOrder", {},
         Message("room", 1, 0, {kUseSuccess, kChangeP, Event(4, Join({Text("q"), kNumberOne}))}),
         {"change q 0", "change p 0"}, true},
        {"EventPastTheEndIsIgnored", {}, Join({Message("room", 1, 0, {kUseSuccess}), Bytes{4, 0, 0, 0, 99, 0, 1}}),
         {}, false},
        {"ChangeWithoutAValueIsIgnored", {}, Message("room", 1, 0, {kUseSuccess, Event(4, Text("p"))}), {}, false},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtmpclient
