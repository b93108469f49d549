// The recording calls' arguments, read back with the client library's AMF reader.
#include "publish/connectionmanager/DVRArguments.h"

#include <gtest/gtest.h>

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfObject.h"

namespace publish {
namespace {

using rtmpclient::AmfArchive;
using rtmpclient::AmfValue;

TEST(DVRArgumentsTest, StreamNameWithoutQuery) {
  // The cut is at the first "?", so "show?a=1?b=2" gives "show". A name that starts with "?"
  // becomes empty, and an empty one stays empty.
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"show", "show"}, {"show?mode=1", "show"}, {"show?a=1?b=2", "show"}, {"?x", ""}, {"", ""}})
    EXPECT_EQ(StreamNameWithoutQuery(name), expected) << name;
}

struct SetCase {
  const char* label;
  DVRSettings settings;
  bool appendOverride;
  // Expected values in milliseconds, while the settings hold seconds.
  double startRec, stopRec;
  bool append;
};

TEST(DVRArgumentsTest, SetStreamInfoPropertiesInOrder) {
  // The time is passed in, so callTime can be checked exactly.
  const std::time_t now = 1700000000;
  DVRSettings timed;
  timed.enabled = true;
  timed.startTime = 1600000000;
  timed.stopTime = 1600003600;
  // Above the largest int32_t, 2147483647; a signed 32-bit conversion would turn it into
  // -294967296.
  timed.begOffset = 4000000000u;
  timed.endOffset = 7;
  timed.maxLen = -3;
  DVRSettings immediate = timed;
  // The start and stop times copied from timed stay set, so this case shows that the "now" flags
  // win over them and both dates become 1700000000000.
  immediate.startNow = immediate.stopNow = true;
  immediate.append = true;
  // In the last case the settings have append off and the override alone turns it on.
  const SetCase cases[] = {
      {"given times", timed, false, 1600000000e3, 1600003600e3, false},
      {"now", immediate, false, now * 1e3, now * 1e3, true},
      {"append forced after a reconnect", timed, true, 1600000000e3, 1600003600e3, true},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> bytes = BuildDVRSetStreamInfo("live?mode=1", c.settings, now, c.appendOverride);
    AmfArchive archive(bytes.data(), int32_t(bytes.size()));
    AmfValue value;
    ASSERT_EQ(archive.transferValue(value), AmfValue::kObject);
    rtmpclient::AmfObject* object = value.getObject();
    ASSERT_NE(object, nullptr);
    const char* names[] = {"streamName", "callTime", "startRec", "stopRec", "maxLen",
                           "begOffset",  "endOffset", "append",  "offline"};
    // Must hold before the loops below index the properties, whose position is part of what is
    // checked.
    ASSERT_EQ(object->count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(object->nameAt(i).c_str(), names[i]);
    EXPECT_STREQ(object->valueAt(0).getString(), "live");
    // Properties 1 to 3, the call, start and stop times, have to be AMF dates and not plain
    // numbers; getNumber reads their milliseconds.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(object->valueAt(i).tag(), AmfValue::kDate) << names[i];
    EXPECT_EQ(object->valueAt(1).getNumber(), now * 1e3);
    EXPECT_EQ(object->valueAt(2).getNumber(), c.startRec);
    EXPECT_EQ(object->valueAt(3).getNumber(), c.stopRec);
    EXPECT_EQ(object->valueAt(4).getNumber(), -3);
    EXPECT_EQ(object->valueAt(5).getNumber(), 4000000000.0) << "begOffset is unsigned";
    EXPECT_EQ(object->valueAt(6).getNumber(), 7);
    EXPECT_EQ(object->valueAt(7).getBoolean(), c.append);
    EXPECT_FALSE(object->valueAt(8).getBoolean());
    EXPECT_EQ(archive.transferValue(value), AmfArchive::kEndMarker) << "nothing after the object";
  }
}

TEST(DVRArgumentsTest, LongNamesFitTheirArguments) {
  // Far longer than an ordinary stream name, to show that neither builder cuts it short.
  const std::string name(3000, 'n');
  const std::vector<uint8_t> set = BuildDVRSetStreamInfo(name + "?q", DVRSettings(), 0, false);
  AmfArchive archive(set.data(), int32_t(set.size()));
  AmfValue value;
  ASSERT_EQ(archive.transferValue(value), AmfValue::kObject);
  EXPECT_EQ(std::string(value.getObject()->valueAt(0).getString()), name);

  const std::vector<uint8_t> get = BuildDVRGetStreamInfo(name + "?q");
  // An AMF0 string has one type byte and a two-byte length before its text: 3 + 3000 = 3003 bytes,
  // with the "?q" gone.
  EXPECT_EQ(get.size(), 3 + name.size());
  AmfArchive getArchive(get.data(), int32_t(get.size()));
  ASSERT_EQ(getArchive.transferValue(value), AmfValue::kString);
  EXPECT_EQ(std::string(value.getString()), name);
}

}  // namespace
}  // namespace publish
