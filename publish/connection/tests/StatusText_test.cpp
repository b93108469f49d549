// The texts servers send as the connection reads them, and the log lines it makes of them.
#include "publish/connection/StatusText.h"

#include <gtest/gtest.h>

#include "media/framework/Functor.h"
#include "publish/connection/CConnectionSink.h"
#include "publish/connection/DVRGetInfoResultHandler.h"
#include "publish/rtmpclient/AmfArchive.h"

namespace publish {
namespace {

TEST(StatusTextTest, ClassifyStatus) {
  // Codes match exactly: a change of case or a trailing space makes a known code kOtherStatus.
  const std::pair<const char*, StatusClass> cases[] = {
      {"NetConnection.Connect.Success", kConnectSuccess},
      {"NetConnection.Connect.Failed", kConnectFailed},
      {"NetConnection.Connect.Rejected", kConnectRejected},
      {"NetConnection.Connect.Closed", kConnectClosed},
      {"NetConnection.Call.Failed", kCallFailed},
      {"NetConnection.Connect.OriginNotFound", kConnectOriginNotFound},
      {"NetStream.Publish.Start", kPublishStart},
      {"NetStream.Publish.BadName", kPublishBadName},
      {"NetStream.Record.NoAccess", kRecordNoAccess},
      {"NetStream.Unpublish.Success", kUnpublishSuccess},
      {"netstream.publish.start", kOtherStatus},
      {"NetStream.Publish.Start ", kOtherStatus},
      {"", kOtherStatus},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(ClassifyStatus(code), expected) << code;
}

TEST(StatusTextTest, ParseVersion) {
  // The number is the major version plus the minor as one decimal, so "x/3,5,1,516" gives 3.5. A
  // minor above 9 counts as 9: "x/3,12,0,1" gives 3.9 and stays below 4. A part counts only when a
  // comma follows it, so "x/3,5" gives 3.0 and "x/3" gives 0. Without a slash the result is 0.
  const std::pair<const char*, double> cases[] = {
      {"x/3,5,1,516", 3.5},  {"FMS/3,0,1,123", 3.0}, {"x/10,0,0,1", 10.0}, {"x/3,12,0,1", 3.9},
      {"x/2,9,0,1", 2.9},    {"3,5,1,516", 0},       {"x/3", 0},           {"x/3,5", 3.0},
      {"", 0},               {"x/", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(ParseVersion(text), expected) << text;
  // Servers of version 3.5 and later take DVR commands.
  EXPECT_GE(ParseVersion("x/10,0,0,1"), 3.5);
  // Later parts do not round the version up: 3,4,9,9 is 3.4 and stays below the DVR limit.
  EXPECT_LT(ParseVersion("x/3,4,9,9"), 3.5);
}

// The result tells whether an authmod value was found, in whichever bracket it stands. The code is
// filled in separately, so the row with code=401 yields "401" and still returns false, because its
// authmod has no value. An unclosed bracket yields nothing.
TEST(StatusTextTest, ParseStatusDescription) {
  const struct {
    const char* description;
    bool found;
    const char* code;
    const char* module;
  } cases[] = {
      {"[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] : ", true, "403 need auth", "sample"},
      // Without the space the first field loses its first letter.
      {"[code=403 need auth;authmod=sample]", true, "", "sample"},
      {"[ authmod=adobe ] : [ code=403 ; other=1 ]", true, "403", "adobe"},
      {"[ code=401 ; plain ; authmod ]", false, "401", ""},
      {"no brackets authmod=sample", false, "", ""},
      {"[ authmod=sample", false, "", ""},
      {"[]", false, "", ""},
  };
  for (const auto& c : cases) {
    // New strings for each row, so that a value left from the row before cannot pass for a result.
    std::string code, module;
    EXPECT_EQ(ParseStatusDescription(c.description, code, module), c.found) << c.description;
    EXPECT_EQ(code, c.code) << c.description;
    EXPECT_EQ(module, c.module) << c.description;
  }
}

// Keeps what the handler reports; the three parts of a status are joined with "|" so that one
// comparison checks them together.
class RecordingSink final : public IKTSInfoSink {
 public:
  void OnMessage(const char* text) override { messages.push_back(text); }
  void OnStatus(const char* code, const char* level, const char* description) override {
    statuses.push_back(std::string(code) + "|" + level + "|" + description);
  }
  std::vector<std::string> messages, statuses;
};

TEST(StatusTextTest, DVRStateAnswerIsLogged) {
  using rtmpclient::AmfArchive;
  using rtmpclient::AmfObject;
  using rtmpclient::AmfValue;
  // Builds the answer from the inside out: data becomes a value, which goes into answer under
  // "data", next to the code.
  AmfObject data, answer;
  data.append("streamName", AmfValue::string("show"));
  data.append("isRec", AmfValue::boolean(true));
  data.append("currLen", AmfValue::number(12.5));
  AmfValue dataValue, answerValue;
  dataValue.setObject(AmfValue::kObject, &data);
  answer.append("code", AmfValue::string("NetStream.DVRStreamInfo.Success"));
  answer.append("data", dataValue);
  answerValue.setObject(AmfValue::kObject, &answer);
  AmfArchive writer;
  writer.transferValue(answerValue);

  RecordingSink sink;
  DVRGetInfoResultHandler handler(&sink);
  // The handler takes serialized bytes, and the writer's position after writing is their count.
  handler.OnResult(writer.buffer().bytes(), uint32_t(writer.buffer().position()));
  ASSERT_EQ(sink.messages.size(), 1u);
  // currLen 12.5 is printed with two decimals. The data holds no time of a last update, so that
  // line says "Not Available".
  EXPECT_EQ(sink.messages[0],
            "\r\nStream Name          : show\r\nRecording being done : true"
            "\r\nRecorded Duration    : 12.50 seconds\r\nLast Update Time     : Not Available");

  // An answer that is a bare number has no fields to read, so the handler logs its type, 0,
  // instead.
  AmfArchive number;
  AmfValue seven = AmfValue::number(7);
  number.transferValue(seven);
  handler.OnResult(number.buffer().bytes(), uint32_t(number.buffer().position()));
  EXPECT_EQ(sink.messages.back(), "Data returned by DVRGetStreamInfo is not of object type(type : 0)");

  // Only the failed call reaches the sink; the error with the code "Other" is dropped.
  handler.OnError("NetConnection.Call.Failed", "error", "no DVR");
  handler.OnError("Other", "error", "ignored");
  EXPECT_EQ(sink.statuses, std::vector<std::string>{"NetConnection.Call.Failed|error|no DVR"});
}

TEST(StatusTextTest, FormatDVRInfoWithCallTime) {
  const std::string text = FormatDVRInfo("", false, 0, 0);
  EXPECT_NE(text.find("\r\nStream Name          : \r\nRecording being done : false"), std::string::npos) << text;
  EXPECT_NE(text.find("Recorded Duration    : 0.00 seconds"), std::string::npos);
  // asctime's form: "Thu Jan  1 00:00:00 1970\n" in local time.
  const size_t at = text.find("Last Update Time     : ");
  ASSERT_NE(at, std::string::npos);
  // 23 is the length of the label: 16 letters and blanks in "Last Update Time", 5 blanks of
  // padding, the colon and a blank.
  const std::string when = text.substr(at + 23);
  EXPECT_EQ(when.size(), 25u) << when;
  // Time zero falls in 1969 in zones west of Greenwich and in 1970 elsewhere, so the check asks
  // only for "19".
  EXPECT_NE(when.find("19"), std::string::npos) << when;
  EXPECT_EQ(when.back(), '\n');
}

struct LogLines {
  void Add(const char* text) { lines.push_back(text); }
  std::vector<std::string> lines;
};

TEST(StatusTextTest, ConnectionSinkLogsWithRoleAndOnlyWhileConnected) {
  LogLines log;
  const quenmark::functor::MemFunHandler<LogLines, void(const char*)> callback(&log, &LogLines::Add);
  CConnectionSink sink("rtmp://a/live", "Primary", &callback);
  // Before OnConnected the network and stream statuses are dropped, while the server message below
  // gets through.
  sink.OnNetworkStatus("NetConnection.Connect.Failed", "error", "x", nullptr, nullptr);
  sink.OnStreamStatus("show?a=1", "NetStream.Publish.Start", "status", "d", nullptr);
  sink.OnServerMessage("always");
  sink.OnConnected();
  // The null description is left out without a gap, so the version text directly follows the level
  // in the log line.
  sink.OnNetworkStatus("NetConnection.Connect.Closed", "status", nullptr, "x/3,5", "rtmp://b");
  sink.OnNetworkCommand("onBWDone", nullptr, 0, nullptr);
  // The log shows the stream as "show": the query is cut off, and level and description are not
  // printed.
  sink.OnStreamStatus("show?a=1", "NetStream.Publish.Start", "status", "d", nullptr);
  sink.OnStreamCommand("show", "onMetaData", nullptr, 0);
  sink.OnDisconnected();
  // After OnDisconnected the sink is silent again, so this line is missing from the expected list.
  sink.OnNetworkStatus("NetConnection.Connect.Closed", "status", "gone", nullptr, nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "\r\nFor Primary OBQ Server :-always",
                           "Primary - Network Status: NetConnection.Connect.Closed status x/3,5 rtmp://b",
                           "Primary - Network Command: onBWDone",
                           "Primary - Stream[show] Status: NetStream.Publish.Start",
                           "Primary - Stream[show] Command: onMetaData",
                       }));

  // With a null callback there is nowhere to log to; the calls just have to return.
  CConnectionSink silent("rtmp://a/live", "Backup", nullptr);
  silent.OnConnected();
  silent.OnNetworkStatus("NetConnection.Connect.Closed", "status", "gone", nullptr, nullptr);
  silent.OnServerMessage("nobody listens");
}

}  // namespace
}  // namespace publish
