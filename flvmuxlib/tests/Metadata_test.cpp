// The onMetaData record, cue points, the engine's entries, the placeholder and the "onFI" frame
// information with its interval gate and the device timecodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "MuxTestKit.h"
#include "flvmuxlib/FrameInfo.h"
#include "flvmuxlib/TimecodeList.h"
#include "media/framework/CEcmaArray.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using RyxPyrel::IEcmaArray;

// Plain byte search. The length comes from the std::string, so zero bytes inside the text are
// compared like any others.
bool Contains(const std::vector<uint8_t>& body, const std::string& text) {
  return std::search(body.begin(), body.end(), text.begin(), text.end()) != body.end();
}

// The bytes of an AMF0 ECMA array entry holding a string value.
std::string StringEntry(const std::string& name, const std::string& value) {
  // Both lengths are two bytes, high byte first, with the high byte fixed at 0, so name and value
  // must stay under 256 characters. "tc" with "undefined" gives 00 02 t c 02 00 09 and then the
  // nine characters. The braces matter: parentheses would select the count-and-fill constructor.
  std::string entry{char(0), char(name.size())};
  entry += name;
  entry += {char(2), char(0), char(value.size())};
  return entry + value;
}

class MetadataTest : public DirectMuxTest {
 public:
  // The base class is constructed first, so mux already exists when this initializer runs.
  ComPtr<RyxPyrel::IMetadata> metadata = OutputInterface<RyxPyrel::IMetadata>(mux);
  double Number(const char* key) {
    // Starts at -1 so that a key that yields no number is not mistaken for a real 0, which
    // "duration" and "lastkeyframetimestamp" do hold.
    double value = -1;
    metadata->GetMetadata()->GetNumber(key, &value);
    return value;
  }
  std::vector<Packet> FrameInfos() { return recorder.OfKind(3); }
};

TEST_F(MetadataTest, ReservedKeysAreRefusedWhateverTheirCase) {
  for (const char* key : {"Width", "HEIGHT", "framerate", "Duration", "creationdate", "onmetadata", "CUEPOINTS"})
    EXPECT_EQ(metadata->SetNumber(key, 1), E_INVALIDARG) << key;
  EXPECT_EQ(metadata->SetNumber(nullptr, 1), E_POINTER);
  EXPECT_EQ(metadata->SetStringZ("author", "me"), S_OK);
  // S_FALSE tells that the key was already there. A value of another type, as in the next call, is
  // refused instead.
  EXPECT_EQ(metadata->SetStringZ("author", "you"), S_FALSE);
  EXPECT_EQ(metadata->SetNumber("author", 2), E_INVALIDARG);
}

TEST_F(MetadataTest, RecordOfAStreamAndLastTimestampFollowingThePackets) {
  StartVideo(VideoType("VP62", 320, 240, 333333));
  EXPECT_EQ(Number("width"), 320);
  EXPECT_EQ(Number("height"), 240);
  // 333333 units of 100 ns make 30.00003 frames per second, hence the tolerance.
  EXPECT_NEAR(Number("framerate"), 30.0, 1e-3);
  EXPECT_EQ(Number("duration"), 0);
  char* version = nullptr;
  ASSERT_EQ(metadata->GetMetadata()->GetString("lvqeversion", &version), S_OK);
  EXPECT_STREQ(version, "3.1.0.8703");
  CoTaskMemFree(version);
  // The key can be set from outside, but the packets sent below overwrite the 99.
  EXPECT_EQ(metadata->SetNumber("lasttimestamp", 99), S_FALSE);
  Video(0);
  // Not a key frame, so it moves "lasttimestamp" to 500 ms and leaves "lastkeyframetimestamp" at
  // 0.
  Video(500 * kMs, {1}, false);
  EXPECT_EQ(Number("lasttimestamp"), 500);
  EXPECT_EQ(Number("lastkeyframetimestamp"), 0);
  double duration = 0;
  ComPtr<RyxFlvSDK::IFlvMetaData> readings;
  mux->QueryInterface(uuidof<RyxFlvSDK::IFlvMetaData>(), readings.ppv());
  EXPECT_EQ(readings->GetDuration(&duration), S_OK);
  // In seconds, and in step with the last packet at 500 ms.
  EXPECT_EQ(duration, 0.5);
  double fps = 0;
  EXPECT_EQ(readings->GetFrameRate(&fps), S_OK);
  EXPECT_NEAR(fps, 30.0, 1e-3);
  // The record is emptied when the stream ends.
  mux->Stop();
  EXPECT_EQ(metadata->GetMetadata()->GetCount(), 0u);
}

TEST_F(MetadataTest, CreationDateEndsInANewline) {
  StartVideo(VideoType("VP62", 320, 240, 333333));
  char* text = nullptr;
  ASSERT_EQ(metadata->GetMetadata()->GetString("creationdate", &text), S_OK);
  const std::string date(text);
  CoTaskMemFree(text);
  // 24 characters of date and time plus the newline.
  ASSERT_EQ(date.size(), 25u);
  EXPECT_EQ(date.back(), '\n');
  ComPtr<RyxFlvSDK::IFlvMetaData> readings;
  mux->QueryInterface(uuidof<RyxFlvSDK::IFlvMetaData>(), readings.ppv());
  BSTR wide = nullptr;
  ASSERT_EQ(readings->GetCreationDate(&wide), S_OK);
  // Checked with ASSERT because the next line reads 25 characters whatever the real length is.
  ASSERT_EQ(SysStringLen(wide), 25u);
  EXPECT_EQ(std::string(wide, wide + 25), date);
  SysFreeString(wide);
}

TEST_F(MetadataTest, CuePointsEnterTheNextStreamsRecord) {
  ComPtr<RyxPyrel::ICuePoints> cues = OutputInterface<RyxPyrel::ICuePoints>(mux);
  ComPtr<IEcmaArray> first, second, untimed;
  metadata->CreateEcmaArray(&first.p());
  metadata->CreateEcmaArray(&second.p());
  metadata->CreateEcmaArray(&untimed.p());
  first->SetNumber("time", 1.5);
  first->AddString("name", "first");
  second->SetNumber("time", 1.5);
  second->AddString("name", "second");
  // A cue point needs a numeric "time"; this one has the key, but as a string.
  untimed->AddString("time", "soon");
  EXPECT_EQ(cues->AddCuePoint(untimed), E_INVALIDARG);
  EXPECT_EQ(cues->AddCuePoint(nullptr), E_POINTER);
  EXPECT_EQ(cues->AddCuePoint(first), S_OK);
  StartVideo(VideoType("VP62", 320, 240, 333333));
  // The stream is already running, so this cue point waits for the next one. Both cues have the
  // same time, which leaves the name to tell them apart.
  EXPECT_EQ(cues->AddCuePoint(second), S_OK);
  ComPtr<IEcmaArray> listed, cue;
  ASSERT_EQ(metadata->GetMetadata()->GetArray("cuepoints", &listed.p()), S_OK);
  ASSERT_EQ(listed->GetArray("0", &cue.p()), S_OK);
  char* name = nullptr;
  cue->GetString("name", &name);
  EXPECT_STREQ(name, "first");
  CoTaskMemFree(name);
  mux->Stop();
  mux->Run(0);
  ASSERT_EQ(metadata->GetMetadata()->GetArray("cuepoints", &listed.p()), S_OK);
  // A count of 1 shows that the first cue point was used up by its own stream and is not repeated.
  EXPECT_EQ(listed->GetCount(), 1u);
  listed->GetArray("0", &cue.p());
  cue->GetString("name", &name);
  EXPECT_STREQ(name, "second");
  CoTaskMemFree(name);
}

TEST_F(MetadataTest, PlaceholderReservesTheRecordsSize) {
  Start(VideoType("VP62", 320, 240, 333333), Aac());
  Video(0);
  const std::vector<Packet> placeholders = recorder.OfKind(6);
  ASSERT_EQ(placeholders.size(), 1u);
  // The packet carries a size and no bytes: the serialized record plus 13.
  EXPECT_EQ(placeholders[0].size, metadata->GetMetadata()->GetSerializedSize() + 13);
  EXPECT_TRUE(placeholders[0].body.empty());
  EXPECT_EQ(placeholders[0].codec, 0);
}

TEST_F(MetadataTest, FrameInformationEveryIntervalAt30Fps) {
  config->SetSystemTimeInfo(true);
  EXPECT_EQ(config->SetFrameInfoInterval(0), E_FAIL);
  ASSERT_EQ(config->SetFrameInfoInterval(kSecond), S_OK);
  StartVideo(VideoType("VP62", 320, 240, 333333));
  // Frame 30 falls at 9999990, just short of one second, so frame 31 at 1033 ms is the first past
  // the interval. The limit then moves on by whole seconds and not from that frame, which gives
  // 2033 and 3033 for frames 61 and 91.
  for (int frame = 0; frame <= 95; ++frame) Video(frame * 333333, {1}, frame == 0);
  std::vector<uint32_t> times;
  for (const Packet& packet : FrameInfos()) times.push_back(packet.timestamp);
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 1033, 2033, 3033}));
  const Packet info = FrameInfos()[0];
  EXPECT_EQ(info.codec, 2);
  EXPECT_EQ(std::vector<uint8_t>(info.body.begin(), info.body.begin() + 7),
            (std::vector<uint8_t>{0x02, 0x00, 0x04, 'o', 'n', 'F', 'I'}));
  // The explicit 7 is needed because the literal starts with a zero byte. The last byte is the
  // value's length: 10 characters for the date and, in the next check, 12 for the time.
  EXPECT_TRUE(Contains(info.body, std::string("\0\x02sd\x02\0\x0A", 7)));
  EXPECT_TRUE(Contains(info.body, std::string("\0\x02st\x02\0\x0C", 7)));
}

TEST_F(MetadataTest, DeviceTimecodesAreMatchedToTheirFrames) {
  config->SetDeviceTimecodeInfo(true);
  // The smallest interval, 100 ns, so that every frame sent below carries frame information.
  config->SetFrameInfoInterval(1);
  // The test receives ownership of the handler and deletes it at the end.
  RyxFlvMux::TimecodeHandler* handler = nullptr;
  ASSERT_EQ(config->GetTimecodeHandler(&handler), S_OK);
  StartVideo(VideoType("VP62", 320, 240, 333333));
  (*handler)(9 * kSecond / 10, "00:00:00:27");
  (*handler)(kSecond, "00:00:01:00");
  (*handler)(11 * kSecond / 10, "00:00:01:03 and more");
  Video(0);
  Video(kSecond, {1}, false);
  Video(2 * kSecond, {1}, false);
  const std::vector<Packet> infos = FrameInfos();
  ASSERT_EQ(infos.size(), 3u);
  // At the start of the stream the first waiting timecode serves; 1.0 s finds its own; 1.1 s is
  // left for a later frame, so the frame at 2 s drops it and finds none.
  EXPECT_TRUE(Contains(infos[0].body, StringEntry("tc", "00:00:00:27")));
  EXPECT_TRUE(Contains(infos[1].body, StringEntry("tc", "00:00:01:00")));
  EXPECT_TRUE(Contains(infos[2].body, StringEntry("tc", "undefined")));
  // With the switch off nothing is taken in.
  config->SetDeviceTimecodeInfo(false);
  (*handler)(3 * kSecond, "00:00:03:00");
  // On again before the frame arrives, so "undefined" shows that the timecode was discarded on
  // arrival and not merely held back.
  config->SetDeviceTimecodeInfo(true);
  Video(3 * kSecond, {1}, false);
  EXPECT_TRUE(Contains(FrameInfos().back().body, StringEntry("tc", "undefined")));
  delete handler;
}

TEST(TimecodeList, LookupDropsEarlierEntriesAndKeepsLaterOnes) {
  RyxFlvMux::TimecodeList list;
  list.Add(9 * kSecond / 10, "a");
  list.Add(kSecond, "b");
  list.Add(11 * kSecond / 10, "c");
  std::string text;
  // A match needs the exact time. It removes the matched entry and those before it, leaving "c"
  // alone.
  EXPECT_TRUE(list.Lookup(kSecond, &text));
  EXPECT_EQ(text, "b");
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_FALSE(list.Lookup(kSecond + 1, &text));
  // Time 0 stands for the start of the stream: the first waiting entry is returned whatever its
  // time, and it stays in the list.
  EXPECT_TRUE(list.Lookup(0, &text));
  EXPECT_EQ(text, "c");
  EXPECT_EQ(list.Size(), 1u);
}

TEST(TimecodeList, StaysWithinItsCapDroppingTheOldest) {
  RyxFlvMux::TimecodeList list;
  for (int i = 0; i < 3000; ++i) list.Add(i, "x");
  EXPECT_EQ(list.Size(), RyxFlvMux::TimecodeList::kMaxEntries);
  std::string text;
  // Has to come before the lookup of 2999, which would itself drop the earlier entries and hide
  // whether the cap had done so.
  EXPECT_FALSE(list.Lookup(100, &text));
  EXPECT_TRUE(list.Lookup(2999, &text));
}

TEST(FrameInfoTexts, DateAndTimeLayouts) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. The text
  // puts the day first.
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  EXPECT_EQ(RyxFlvMux::FrameInfoDate(local), "07-12-2026");
  // Milliseconds are padded with spaces, not zeros, which keeps the text at 12 characters.
  EXPECT_EQ(RyxFlvMux::FrameInfoTime(local, 7), "09:05:03.  7");
  EXPECT_EQ(RyxFlvMux::FrameInfoTime(local, 250), "09:05:03.250");
}

TEST(FrameInfoGate, CatchesUpOneIntervalPerFrameAfterAGap) {
  RyxFlvMux::FrameInfoGate gate;
  EXPECT_TRUE(gate.Take(0, kSecond));
  // After the pass at 0 the next limit is 1 s, and a frame has to lie beyond it, not on it.
  EXPECT_FALSE(gate.Take(kSecond, kSecond));
  // A pass moves the limit by one interval, not up to the frame's time: it goes from 1 s to 2 s
  // here, so the next two frames, a mere 100 ns apart, pass as well.
  EXPECT_TRUE(gate.Take(5 * kSecond, kSecond));
  EXPECT_TRUE(gate.Take(5 * kSecond + 1, kSecond));
  EXPECT_TRUE(gate.Take(5 * kSecond + 2, kSecond));
}

}  // namespace
}  // namespace lvtest
