// The VP6 encode worker on the fake driver: what it sends at open, per frame and at close, the
// settings record's layout as the codec reads it, and frames that always complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codecs/vp6/Vp6EncoderSettings.h"
#include "media/encoders/CRyxVp6Encoder.h"
#include "media/encoders/testsupport/FakeVp6Driver.h"
#include "media/framework/ParallelRegion.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/Synch.h"

namespace lvtest {
namespace {

using ryxds::CRyxVp6Encoder;
using ryxds::Vp6FormatRecord;
using ryxds::Vp6FrameOrder;

// Copies the bytes because a field in a byte vector need not be aligned for a direct read. Nothing
// checks the range: the caller must keep offset + 4 within the record.
std::int32_t Word(const std::vector<std::uint8_t>& record, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, record.data() + offset, 4);
  return value;
}

// The image size is that of 12 bits per pixel, so 640 x 480 gives 460800. A size of 0 x 0 is used
// for the output format, whose dimensions the worker fills in itself.
Vp6FormatRecord Format(int width, int height, FOURCC compression) {
  Vp6FormatRecord format;
  format.header.biSize = sizeof(BITMAPINFOHEADER);
  format.header.biWidth = width;
  format.header.biHeight = height;
  format.header.biPlanes = 1;
  format.header.biBitCount = 12;
  format.header.biCompression = compression;
  format.header.biSizeImage = static_cast<DWORD>(width * height * 3 / 2);
  return format;
}

// A worker for one group on the fake driver, with the filter's side of a frame.
class WorkerTest : public ::testing::Test {
 public:
  // Takes at most three streams, the length of the rates, outputs and buffers arrays. The event
  // resets itself and starts unset, so each successful wait uses up one completion.
  explicit WorkerTest(int streams = 2, int width = 640, int height = 480)
      : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)), worker(0, &event), streams(streams) {
    // Has to be in place before Open, which sends the driver its first message.
    worker.SetDriverProc(&FakeVp6Driver::Proc);
    worker.SetStreamCount(streams);
    worker.SetFrameSize(width, height);
    const int rates[] = {800, 500, 300};
    worker.SetBitrates(streams, rates);
    worker.SetInputFormat(Format(width, height, MakeFourCC('I', '4', '2', '0')));
    worker.SetOutputFormats(Format(0, 0, MakeFourCC('V', 'P', '6', '2')));
    for (int i = 0; i < streams; ++i) {
      // Ample for the fake driver, which writes 16 + 8 * i bytes for stream i.
      outputs[i].assign(4096, 0);
      buffers[i] = outputs[i].data();
    }
    picture.assign(static_cast<std::size_t>(width * height * 3 / 2), 0x80);
  }
  ~WorkerTest() override {
    // Comes before the handle is closed because the worker signals this event. It also runs for
    // tests that have closed the worker already or never created it, so Close must accept both.
    worker.Close();
    CloseHandle(event);
  }

  // A failed ASSERT leaves this helper but not the calling test, which carries on with a worker
  // that isn't open.
  void Start() {
    ASSERT_TRUE(worker.Create());
    ASSERT_EQ(worker.Open(), S_OK);
  }
  // Posts one frame and waits for its completion; false when it never completes.
  bool EncodeOne(DWORD flags = 0, REFERENCE_TIME time = 0) {
    // Values the worker would not report, so that a 0 found afterwards was really written by it
    // and is not left over.
    std::fill(std::begin(sizes), std::end(sizes), -1);
    keyFlags = 0xFFFF;
    worker.SetFrame({picture.data(), flags, time, buffers, sizes, &keyFlags});
    if (worker.Encode() != S_OK) return false;
    // The long timeout turns a lost completion into a failed test instead of a hang.
    return WaitForSingleObject(event, 20000) == WAIT_OBJECT_0;
  }
  // Cuts after the first ICM_COMPRESS_BEGIN, the one from Start. A later reopening therefore stays
  // in the list in full; without such a message the list is empty.
  std::vector<UINT> CodesAfterOpen() {
    std::vector<UINT> codes = driver.Codes();
    const auto begin = std::find(codes.begin(), codes.end(), ICM_COMPRESS_BEGIN);
    return {begin == codes.end() ? codes.end() : begin + 1, codes.end()};
  }

  // Declared before the worker and so destroyed after it, since closing the worker still sends
  // messages to the driver.
  FakeVp6Driver driver;
  // The worker is given the address of this member, not the handle, so it must be declared and set
  // before the worker.
  HANDLE event;
  CRyxVp6Encoder worker;
  int streams;
  std::vector<std::uint8_t> picture;
  std::vector<std::uint8_t> outputs[3];
  void* buffers[3] = {};
  LONG sizes[3] = {};
  DWORD keyFlags = 0;
};

TEST_F(WorkerTest, OpensWithTheGroupsKeyFrameTargetAndBeginsCompressing) {
  Start();
  EXPECT_EQ(driver.Codes(), (std::vector<UINT>{DRV_OPEN, ICM_SETSTATE, vp6::VP6_SET_ALPHA, ICM_COMPRESS_BEGIN}));
  const std::vector<DriverMessage> messages = driver.Messages();
  ICOPEN open;
  std::memcpy(&open, messages[0].record.data(), sizeof open);
  EXPECT_EQ(open.dwSize, 36u);
  EXPECT_EQ(open.fccType, MakeFourCC('v', 'i', 'd', 'c'));
  EXPECT_EQ(open.fccHandler, MakeFourCC('V', 'P', '6', '2'));
  EXPECT_EQ(open.dwFlags, ICMODE_COMPRESS);
  // ICM_SETSTATE passes the length of the settings record as its second parameter.
  EXPECT_EQ(messages[1].p2, 4108);
  // The same value is read back through Settings() at the end, which ties offset 120 of the record
  // to keyFrameDataTarget.
  EXPECT_EQ(Word(messages[1].record, 120), 224);
  EXPECT_EQ(Word(messages[2].record, 0), 0);  // alpha off
  BITMAPINFOHEADER input, output;
  // The fake keeps both headers in one record, input first and output right behind it.
  std::memcpy(&input, messages[3].record.data(), sizeof input);
  std::memcpy(&output, messages[3].record.data() + sizeof input, sizeof output);
  EXPECT_EQ(input.biHeight, 480);
  // The output format was given as 0 x 0, so these dimensions were taken from the frame size.
  EXPECT_EQ(output.biWidth, 640);
  EXPECT_EQ(output.biHeight, 480);
  EXPECT_EQ(output.biCompression, MakeFourCC('V', 'P', '6', '2'));
  EXPECT_EQ(worker.Settings().keyFrameDataTarget, 224);
}

TEST_F(WorkerTest, TheSettingsRecordReadsBackAsTheCodecReadsIt) {
  worker.SetFrameRate(29970);
  worker.SetMode(2);
  worker.SetEndUsage(3);
  worker.SetAllowDF(1);
  worker.SetNoiseSensitivity(2);
  worker.SetSpeed(5);
  worker.SetMaximumBufferSize(150);
  worker.SetOptimalBufferLevel(120);
  worker.SetStartingBufferLevel(110);
  worker.SetForceKeyFrameEvery(90);
  const int qualities[] = {40, 50};
  ASSERT_EQ(worker.SetQualities(2, qualities), S_OK);
  Start();
  const std::vector<std::uint8_t> record = driver.SettingsRecords().at(0);
  ASSERT_EQ(record.size(), ryxds::Vp6EncoderSettings::kSize);
  // The record is parsed with the codec's own reader, not by offsets written down here, so a field
  // that the worker puts in the wrong place shows up as a wrong value.
  vp6::BinaryRecord read;
  ASSERT_TRUE(vp6::ReadBinaryRecord(record.data(), record.size(), vp6::Vp6SettingsBlock{}, read));
  const vp6::Vp6SettingsBlock& b = read.block;
  EXPECT_EQ(read.width, 640);
  EXPECT_EQ(read.height, 480);
  EXPECT_EQ(b.streamCount, 2);
  // Compared with the worker's own setting because the number depends on the machine.
  EXPECT_EQ(b.partitions, worker.Settings().processors);
  EXPECT_EQ(b.targetBitRate[0], 800);
  EXPECT_EQ(b.targetBitRate[1], 500);
  EXPECT_EQ(b.quality[0], 40);
  EXPECT_EQ(b.quality[1], 50);
  EXPECT_EQ(b.fixedQ, 0);
  EXPECT_EQ(b.frameRate, 30);  // 29970 thousandths over 1000
  // Starts with the values set above; the entries from keyFrameFrequency on were not set by this
  // test and pin the worker's defaults. A failure names the entry by its index here, counted from
  // 0.
  const std::pair<int, int> fields[] = {
      {b.mode, 2}, {b.endUsage, 3}, {b.allowDF, 1}, {b.noiseSensitivity, 2}, {b.speed, 5},
      {b.maximumBufferSize, 150}, {b.optimalBufferLevel, 120}, {b.startingBufferLevel, 110},
      {b.forceKeyFrameEvery, 90}, {b.keyFrameFrequency, 360}, {b.keyFrameDataTarget, 224},
      {b.autoKeyFrameEnabled, 1}, {b.autoKeyFrameThreshold, 70}, {b.minimumDistanceToKeyFrame, 8},
      {b.quickCompress, -999}, {b.dropFramesWaterMark, 20}, {b.outputFrameRate, 30}, {b.bestAllowedQ, 4},
      {b.underShootPct, 95}, {b.maxAllowedDatarate, 100}, {b.twoPassVBREnabled, 1}, {b.twoPassVBRBias, 70},
      {b.twoPassVBRMaxSection, 200}, {b.twoPassVBRMinSection, 10}, {b.sharpness, 7}, {b.deleteFirstPassFiles, 1},
      {b.hScale, 1}, {b.vRatio, 1}, {read.alphaSharpness, 5}, {read.alphaBestAllowedQ, 4},
      {read.alphaTargetBitRate[0], 30}, {read.alphaQuality[0], 54}};
  for (std::size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
  EXPECT_STREQ(b.firstPassPath, "vp6.fpf");
  EXPECT_EQ(Word(record, 2060), 1000);
}

// Once the codec is open, its regions on the worker's thread follow the load, as OpenMP's dynamic
// adjustment would; the codec is opened before that and the filter's thread never changes.
TEST_F(WorkerTest, FramesAreCodedWithTheDynamicThreadCount) {
  Start();
  ASSERT_TRUE(EncodeOne());
  // Both start false, so a message that never arrives fails the test too.
  bool opened = false, compressed = false;
  for (const DriverMessage& m : driver.Messages()) {
    // Inverted: true means that the driver was opened while dynamic adjustment was still off.
    if (m.message == DRV_OPEN) opened = !m.parallelDynamic;
    if (m.message == ICM_COMPRESS) compressed = m.parallelDynamic;
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(compressed);
  // Read on the test's own thread, which stands for the filter's.
  EXPECT_FALSE(ParallelDynamic());
}

TEST_F(WorkerTest, AChangedSettingIsSentOnceBeforeTheNextFrameTime) {
  Start();
  ASSERT_TRUE(EncodeOne());
  const int rates[] = {700, 400};
  ASSERT_EQ(worker.SetBitrates(2, rates), S_OK);
  ASSERT_TRUE(EncodeOne());
  ASSERT_TRUE(EncodeOne());
  // The first frame needs no settings because Open sent them. The new rates go out once before the
  // second frame, and the third finds nothing changed.
  EXPECT_EQ(CodesAfterOpen(), (std::vector<UINT>{vp6::VP6_SET_FRAME_TIME, ICM_COMPRESS, ICM_SETSTATE,
                                                 vp6::VP6_SET_FRAME_TIME, ICM_COMPRESS, vp6::VP6_SET_FRAME_TIME,
                                                 ICM_COMPRESS}));
  const std::vector<std::uint8_t> resent = driver.SettingsRecords().back();
  // Bit rates sit side by side, four bytes per stream from offset 28.
  EXPECT_EQ(Word(resent, 28), 700);
  EXPECT_EQ(Word(resent, 32), 400);
  const int tooMany[] = {1, 2, 3};
  // The group has two streams, so a third rate is refused, as is a negative count below.
  EXPECT_EQ(worker.SetBitrates(3, tooMany), E_INVALIDARG);
  EXPECT_EQ(worker.SetQualities(-1, tooMany), E_INVALIDARG);
}

TEST_F(WorkerTest, AFrameCarriesItsTimeFlagsAndEveryStreamsOutput) {
  Start();
  // Does not fit in 32 bits, so it shows that both halves of the time are sent: 0x23456789 in the
  // low word and 1 in the high word.
  ASSERT_TRUE(EncodeOne(0, 0x123456789));
  ASSERT_TRUE(EncodeOne(1, 400000));
  // Flag 1 asked for a key frame; the next frame asks for none and reports none.
  EXPECT_EQ(keyFlags, AVIIF_KEYFRAME);
  ASSERT_TRUE(EncodeOne(0, 800000));
  EXPECT_EQ(keyFlags, 0u);
  for (int i = 0; i < streams; ++i) {
    EXPECT_EQ(sizes[i], 16 + 8 * i);
    const FakeFrame frame = FakeVp6Driver::ReadFrame(outputs[i].data());
    EXPECT_EQ(frame.position, i);
    // Frames are numbered from 1, and the buffers hold the last of the three.
    EXPECT_EQ(frame.frameNumber, 3);
  }
  std::vector<std::uint8_t> time, compress;
  for (const DriverMessage& m : driver.Messages()) {
    // Keeps the first time record, the one with the large value, whereas the next line keeps the
    // last compress record, that of frame 3.
    if (m.message == vp6::VP6_SET_FRAME_TIME && time.empty()) time = m.record;
    if (m.message == ICM_COMPRESS && m.p2 == LPARAM(sizeof(vp6::Vp6CompressParams))) compress = m.record;
  }
  EXPECT_EQ(Word(time, 0), 0x23456789);
  EXPECT_EQ(Word(time, 4), 1);
  vp6::Vp6CompressParams params;
  ASSERT_EQ(compress.size(), sizeof params);
  std::memcpy(&params, compress.data(), sizeof params);
  EXPECT_EQ(params.streamCount, 2u);
  EXPECT_EQ(params.lFrameNum, 3);
  EXPECT_EQ(params.lpbiInput->biHeight, -480);  // handed over top-down
  EXPECT_EQ(params.lpOutput[1], buffers[1]);
  // Entries beyond the stream count are null.
  EXPECT_EQ(params.lpbiOutput[2], nullptr);
}

TEST_F(WorkerTest, CommandsOutOfOrderAreRefused) {
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.Encode(), E_UNEXPECTED);
  // Whether the codec is open is checked before the command number: the same unknown command
  // answers E_NOTIMPL once the worker is open.
  EXPECT_EQ(worker.CallWorker(7), E_UNEXPECTED);
  ASSERT_EQ(worker.Open(), S_OK);
  EXPECT_EQ(worker.CallWorker(7), E_NOTIMPL);
  EXPECT_EQ(worker.Close(), S_OK);
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_EQ(driver.OpenInstances(), 0);
}

TEST_F(WorkerTest, ClosingDeletesTheFirstPassFilesOnlyInTheTwoPassModes) {
  const TestFolder folder;
  // The first-pass files have relative names, so the test moves the whole process into a temporary
  // folder and has to move it back before that folder goes away.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  for (auto [mode, deleted] : {std::pair{5, true}, std::pair{4, true}, std::pair{1, false}, std::pair{2, false}}) {
    std::ofstream("vp6.fpf") << "x";
    std::ofstream("vp6.fpf.sst") << "x";
    // Hides the fixture's driver, so the messages read below belong to this mode alone.
    FakeVp6Driver driver;
    // No frame is encoded here, so the worker gets by without an event.
    HANDLE cell = nullptr;
    CRyxVp6Encoder closing(1, &cell);
    closing.SetDriverProc(&FakeVp6Driver::Proc);
    closing.SetFrameSize(64, 48);
    closing.SetMode(mode);
    ASSERT_TRUE(closing.Create());
    ASSERT_EQ(closing.Open(), S_OK);
    ASSERT_EQ(closing.Close(), S_OK);
    EXPECT_EQ(std::filesystem::exists("vp6.fpf"), !deleted) << mode;
    EXPECT_EQ(std::filesystem::exists("vp6.fpf.sst"), !deleted) << mode;
    const std::vector<UINT> codes = driver.Codes();
    // Compression must be ended before the instance is closed.
    EXPECT_EQ(std::vector<UINT>(codes.end() - 2, codes.end()), (std::vector<UINT>{ICM_COMPRESS_END, DRV_CLOSE}));
  }
  ASSERT_EQ(chdir(previous), 0);
}

// How the driver misbehaves, and what the frame then reports.
struct Fault {
  const char* name;
  // Runs after the open has succeeded, so the fault strikes while a frame is being coded.
  void (*arrange)(FakeVp6Driver&);
  // Whether the first frame gives output; if not, its sizes and key flags must read 0.
  bool coded;
  std::vector<UINT> codes;  // after the open
  bool recovers = true;     // the next frame is coded
};

// Found by GoogleTest through the argument's namespace; it makes a failure show the case's name.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class WorkerFaultTest : public WorkerTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(WorkerFaultTest, TheFrameStillCompletes) {
  Start();
  GetParam().arrange(driver);
  ASSERT_TRUE(EncodeOne(1)) << "the completion event was never set";
  // 0 and not the -1 set beforehand: the worker must write the sizes for a failed frame too.
  for (int i = 0; i < streams; ++i) EXPECT_EQ(sizes[i], GetParam().coded ? 16 + 8 * i : 0);
  EXPECT_EQ(keyFlags, GetParam().coded ? AVIIF_KEYFRAME : 0u);
  // Has to be read before the second frame, whose messages would be added to the list.
  EXPECT_EQ(CodesAfterOpen(), GetParam().codes);
  ASSERT_TRUE(EncodeOne());
  EXPECT_EQ(sizes[0], GetParam().recovers ? 16 : 0);
}

const UINT kTime = vp6::VP6_SET_FRAME_TIME;
// After an exception the worker ends and closes the codec, opens it again with settings and alpha,
// and sends the same frame once more. An error code returned by the codec brings no second
// attempt, as the Fails case shows.
const std::vector<UINT> kReopen = {kTime, ICM_COMPRESS, ICM_COMPRESS_END, DRV_CLOSE, DRV_OPEN, ICM_SETSTATE,
                                   vp6::VP6_SET_ALPHA, ICM_COMPRESS_BEGIN, kTime, ICM_COMPRESS};

INSTANTIATE_TEST_SUITE_P(
    Faults, WorkerFaultTest,
    ::testing::Values(
        Fault{"Fails", [](FakeVp6Driver& d) { d.FailCompress(1); }, false, {kTime, ICM_COMPRESS}},
        Fault{"FailsTwice", [](FakeVp6Driver& d) { d.FailCompress(2); }, false, {kTime, ICM_COMPRESS}, false},
        Fault{"ThrowsOnce", [](FakeVp6Driver& d) { d.ThrowInCompress(1); }, true, kReopen},
        Fault{"ThrowsTwice", [](FakeVp6Driver& d) { d.ThrowInCompress(2); }, false, kReopen},
        Fault{"ThrowsThenCannotReopen",
              [](FakeVp6Driver& d) {
                // The throw forces a reopening, which then stops at DRV_OPEN. The worker is left
                // without a codec, so the next frame completes uncoded as well.
                d.ThrowInCompress(1);
                d.FailOpen(true);
              },
              false, {kTime, ICM_COMPRESS, ICM_COMPRESS_END, DRV_CLOSE, DRV_OPEN}, false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, ARefusedChangeIsLoggedAndTheFrameCodedWithTheCodecsSettings) {
  // Record 1 is the one sent by Open, so the refusal hits the record sent after SetSpeed.
  driver.RefuseSettings({2});
  Start();
  worker.SetSpeed(3);
  ASSERT_TRUE(EncodeOne());
  EXPECT_EQ(sizes[0], 16);
  EXPECT_EQ(CodesAfterOpen(), (std::vector<UINT>{ICM_SETSTATE, kTime, ICM_COMPRESS}));
}

TEST_F(WorkerTest, AFailedOpenAnswersEFailAndNoFrameReachesTheCodec) {
  driver.FailOpen(true);
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.Open(), E_FAIL);
  // After a failed Open, Encode still answers S_OK and sets the event, unlike a worker that was
  // never opened, which answers E_UNEXPECTED. A filter waiting on the event is not left hanging.
  ASSERT_TRUE(EncodeOne());
  EXPECT_EQ(sizes[0], 0);
  EXPECT_EQ(sizes[1], 0);
  EXPECT_EQ(driver.Codes(), std::vector<UINT>{DRV_OPEN});
}

TEST_F(WorkerTest, ARefusedRecordAtOpenFailsTheOpenAndClosesTheInstance) {
  driver.RefuseSettings({1});
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.Open(), E_FAIL);
  // There is no ICM_COMPRESS_END because compression had not begun, but the opened instance still
  // has to be closed.
  EXPECT_EQ(driver.Codes(), (std::vector<UINT>{DRV_OPEN, ICM_SETSTATE, DRV_CLOSE}));
  EXPECT_EQ(driver.OpenInstances(), 0);
  ASSERT_TRUE(EncodeOne());
  EXPECT_EQ(sizes[0], 0);
}

// Workers opened, driven from several threads and closed, over and over (a thread-sanitizer
// target): each worker's frames complete with its own streams' sizes.
TEST(WorkerThreadsTest, WorkersRunSideBySide) {
  // One driver serves the workers of all rounds, so its count of open instances covers every
  // thread.
  FakeVp6Driver driver;
  driver.SetDelay(1);
  constexpr int kWorkers = 3;
  for (int round = 0; round < 5; ++round) {
    std::vector<std::thread> threads;
    std::atomic<int> completed{0};
    for (int w = 0; w < kWorkers; ++w) {
      threads.emplace_back([&, w] {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CRyxVp6Encoder worker(w, &event);
        worker.SetDriverProc(&FakeVp6Driver::Proc);
        // Gives the workers one, two and three streams, so the last size differs between them: 16,
        // 24 and 32. A frame completed with another worker's data would show.
        worker.SetStreamCount(w + 1);
        worker.SetFrameSize(64, 48);
        std::vector<std::vector<std::uint8_t>> outputs(w + 1, std::vector<std::uint8_t>(256));
        // Sized for three workers; a larger kWorkers needs larger arrays here and for the sizes
        // below.
        void* buffers[3];
        for (int i = 0; i <= w; ++i) buffers[i] = outputs[i].data();
        LONG sizes[3];
        DWORD key = 0;
        std::vector<std::uint8_t> picture(64 * 48 * 3 / 2);
        // An ASSERT that fails here ends this thread's function alone; the missing frames then
        // show in the completed count after the join.
        ASSERT_TRUE(worker.Create());
        ASSERT_EQ(worker.Open(), S_OK);
        for (int frame = 0; frame < 10; ++frame) {
          worker.SetFrame({picture.data(), 0, frame * 400000LL, buffers, sizes, &key});
          ASSERT_EQ(worker.Encode(), S_OK);
          // The next SetFrame reuses the same picture, buffers and sizes, so the frame in progress
          // has to finish first.
          ASSERT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
          EXPECT_EQ(sizes[w], 16 + 8 * w);
          ++completed;
        }
        EXPECT_EQ(worker.Close(), S_OK);
        // Follows Close, as in the fixture, so the worker no longer needs the event.
        CloseHandle(event);
      });
    }
    // The counts below are read after the join, when no worker is still coding or closing.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(completed, kWorkers * 10);
    EXPECT_EQ(driver.OpenInstances(), 0);
  }
}

}  // namespace
}  // namespace lvtest
