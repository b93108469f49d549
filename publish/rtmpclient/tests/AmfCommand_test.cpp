/*
 * Checks the RTMP command and data messages that AmfCommand puts together, comparing whole
 * payloads with bytes built by hand. A command is filled in by setters and then built:
 * buildCommand writes the name, transaction id, command object or null, and arguments, while
 * buildData writes the name and arguments alone. Building leaves the command as it was, so a test
 * can change it and build again. Each built message belongs to the caller.
 */
#include "publish/rtmpclient/AmfCommand.h"

#include <gtest/gtest.h>

#include <memory>

#include "publish/rtmpclient/AmfObject.h"
#include "publish/rtmpclient/tests/AmfBytes.h"

namespace rtmpclient {
namespace {

// Takes ownership of the message and deletes it on return, so its type, stream id and timestamp
// must be checked before this call.
Bytes payload(TCMessage* message) {
  std::unique_ptr<TCMessage> owned(message);
  return Bytes(message->data(), message->data() + message->length());
}

// With no command properties set, a null (0x05) holds the place of the command object; the field
// is not left out.
TEST(AmfCommandTest, ConnectPayload) {
  AmfCommand command;
  command.setName("connect");
  command.setTransactionId(AmfValue::number(1));
  TCMessage* message = command.buildCommand();
  EXPECT_EQ(message->type(), 20);
  EXPECT_EQ(message->streamId(), 0u);
  EXPECT_EQ(message->timestamp(), 0u);
  EXPECT_EQ(payload(message),
            (Bytes{0x02, 0x00, 0x07, 'c', 'o', 'n', 'n', 'e', 'c', 't', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x05}));
}

// A command with nothing set is already a complete answer: "_result", transaction id 0 and a null
// command object. setErrorName changes only the name.
TEST(AmfCommandTest, DefaultsToAResultWithIdZero) {
  AmfCommand command;
  EXPECT_EQ(payload(command.buildCommand()), (amfString("_result") + amfNumber(0) + Bytes{5}));
  command.setErrorName();
  EXPECT_EQ(payload(command.buildCommand()), (amfString("_error") + amfNumber(0) + Bytes{5}));
}

// Once a property is added, an object (marker 3) takes the place of the null, and the arguments
// follow it in the order they were added.
TEST(AmfCommandTest, CommandObjectArgumentsAndStatus) {
  AmfCommand command;
  command.setName("publish");
  command.setTransactionId(AmfValue::number(5));
  command.addCommandProperty("app", AmfValue::string("live"));
  command.addArgument(AmfValue::string("x"));
  command.addArgument(AmfValue::string("live"));
  EXPECT_EQ(payload(command.buildCommand()), (amfString("publish") + amfNumber(5) + Bytes{3} + u16text("app") +
                                              amfString("live") + kObjectEnd + amfString("x") + amfString("live")));
}

// The two optional fields follow different rules. A description is left out when null or empty,
// but details are left out only when null: an empty text is still written, as the third case
// shows. The status object itself travels as an argument, after the null command object.
TEST(AmfCommandTest, SetStatusLeavesOutEmptyDescriptionAndNullDetails) {
  const struct {
    const char* description;
    const char* details;
    Bytes tail;
  } cases[] = {
      {"", nullptr, {}},
      {"d", nullptr, u16text("description") + amfString("d")},
      {nullptr, "", u16text("details") + amfString("")},
  };
  for (const auto& c : cases) {
    AmfCommand command;
    command.setName("onStatus");
    command.setStatus("status", "NetStream.Publish.Start", c.description, c.details);
    const Bytes expected = amfString("onStatus") + amfNumber(0) + Bytes{5} + Bytes{3} + u16text("level") +
                           amfString("status") + u16text("code") + amfString("NetStream.Publish.Start") + c.tail +
                           kObjectEnd;
    EXPECT_EQ(payload(command.buildCommand()), expected);
  }
}

// The first argument is a number and cannot hold properties, so the added one is dropped and the
// number stays as it was. With no arguments at all, the same call creates an object, which the
// reference table test below relies on.
TEST(AmfCommandTest, ArgumentPropertyNeedsAnObjectFirstArgument) {
  AmfCommand command;
  command.setName("f");
  command.addArgument(AmfValue::number(2));
  command.addArgumentProperty("ignored", AmfValue::number(3));
  EXPECT_EQ(payload(command.buildData()), amfString("f") + amfNumber(2));
}

TEST(AmfCommandTest, DataMessageCarriesNameAndArgumentsOnly) {
  AmfCommand command;
  command.setName("@setDataFrame");
  command.addArgument(AmfValue::string("onMetaData"));
  auto* meta = new AmfObject;  // handed to the command, which frees it
  meta->append("duration", AmfValue::number(0));
  AmfValue metaValue;
  metaValue.setObject(AmfValue::kEcmaArray, meta);
  command.addArgument(metaValue);
  TCMessage* message = command.buildData();
  EXPECT_EQ(message->type(), 18);
  EXPECT_EQ(payload(message), (amfString("@setDataFrame") + amfString("onMetaData") + Bytes{8, 0, 0, 0, 0} +
                               u16text("duration") + amfNumber(0) + kObjectEnd));
}

// A null block is ignored even with a length of 4, so the number stays. A real block replaces the
// values added earlier and is copied byte for byte, here two nulls.
TEST(AmfCommandTest, EncodedArgumentsReplaceTheValues) {
  AmfCommand command;
  command.setName("f");
  command.addArgument(AmfValue::number(2));
  command.setEncodedArguments(nullptr, 4);  // changes nothing
  EXPECT_EQ(payload(command.buildData()), amfString("f") + amfNumber(2));
  const uint8_t block[] = {5, 5};
  command.setEncodedArguments(block, 2);
  EXPECT_EQ(payload(command.buildData()), (amfString("f") + Bytes{5, 5}));
}

// Indices run on across the message: the command object is 0, the argument object 1 and the shared
// object 2, so its second use is 7, 0, 2. A separate table for each value would give a different
// index.
TEST(AmfCommandTest, OneReferenceTableForTheWholeMessage) {
  AmfCommand command;
  command.setName("f");
  command.addCommandProperty("a", AmfValue::number(1));
  AmfValue repeat;
  AmfObject shared;
  repeat.setObject(AmfValue::kObject, &shared);
  // Nested objects stay the caller's: put it inside an argument object, twice.
  command.addArgumentProperty("p", repeat);
  // The shared object lives on the stack and is destroyed before the command, so the command must
  // not reach into nested objects when it frees its own arguments.
  command.addArgumentProperty("q", repeat);
  const Bytes expected = amfString("f") + amfNumber(0) + Bytes{3} + u16text("a") + amfNumber(1) + kObjectEnd +
                         Bytes{3} + u16text("p") + Bytes{3} + kObjectEnd + u16text("q") + Bytes{7, 0, 2} + kObjectEnd;
  EXPECT_EQ(payload(command.buildCommand()), expected);
}

}  // namespace
}  // namespace rtmpclient
