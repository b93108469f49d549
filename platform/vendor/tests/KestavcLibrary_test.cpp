// The x264 layer through its entry points, with a recording output record.
#include "platform/vendor/Kestavc.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vendor/Bufstream.h"

namespace kestavc {
namespace {

// A settings record that passes the check unchanged with preset 0. The preset is loaded first and
// the fields are written over it, so a test can change a single field and know what caused the
// result.
struct Record {
  alignas(8) std::uint8_t bytes[kSettingsSize] = {};
  explicit Record(int preset, int width = 64, int height = 48) {
    KestavcLibrary().LoadPreset(bytes, preset, 0);
    WriteInt32(bytes, kLevel, 30);
    WriteInt32(bytes, kKeyFrameInterval, 10);
    WriteInt32(bytes, kWidth, width);
    WriteInt32(bytes, kHeight, height);
    WriteDouble(bytes, kFrameRate, 25.0);
    WriteInt32(bytes, kPixelPrecision, 2);
  }
};

// Keeps every confirmed run.
struct RunRecorder : bufstream {
  // One buffer serves every request, so ConfirmBytes copies the run out before the next request
  // can overwrite it. A request larger than the buffer gets null, which lets a test create a lack
  // of room by shrinking it.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 16);
  std::vector<std::vector<std::uint8_t>> runs;
  RunRecorder() {
    RequestSpace = [](bufstream* s, std::uint32_t n) -> std::uint8_t* {
      auto* r = static_cast<RunRecorder*>(s);
      return n <= r->buffer.size() ? r->buffer.data() : nullptr;
    };
    ConfirmBytes = [](bufstream* s, std::uint32_t n) {
      auto* r = static_cast<RunRecorder*>(s);
      r->runs.emplace_back(r->buffer.begin(), r->buffer.begin() + n);
      return n;
    };
  }
};

int Check(Record& r) {
  return KestavcLibrary().CheckSettings(nullptr, r.bytes, 1, 0);
}

// The check returns 0 for a record it accepts as it is, 4 for one it has corrected in place, and 1
// for one it refuses.
TEST(KestavcLibrary, CheckAcceptsAdjustsOrRefuses) {
  Record good(0);
  EXPECT_EQ(0, Check(good));
  Record noInterval(2);
  WriteInt32(noInterval.bytes, kKeyFrameInterval, 0);
  EXPECT_EQ(4, Check(noInterval));
  EXPECT_EQ(33, ReadInt32(noInterval.bytes, kKeyFrameInterval));
  // Preset 0 selects the Baseline profile, which has no B slices, so the count of 2 is corrected
  // to 0 instead of the record being refused.
  Record baselineWithB(0);
  WriteInt32(baselineWithB.bytes, kBFrames, 2);
  EXPECT_EQ(4, Check(baselineWithB));
  EXPECT_EQ(0, ReadInt32(baselineWithB.bytes, kBFrames));
  struct Refused {
    std::size_t offset;
    std::int32_t value;
  };
  // Each row spoils one field of an otherwise good record, and creating an instance from the same
  // record must fail too.
  const Refused refused[] = {{kWidth, 63}, {kHeight, 0}, {kLevel, 33}, {kBitRate, -1}, {kProfileIdc, 100}};
  for (const Refused& c : refused) {
    Record r(0);
    WriteInt32(r.bytes, c.offset, c.value);
    EXPECT_EQ(1, Check(r)) << c.offset;
    EXPECT_EQ(nullptr, KestavcLibrary().CreateInstance(nullptr, r.bytes, 0, -1, 0, 0));
  }
  Record noRate(0);
  WriteDouble(noRate.bytes, kFrameRate, 0.0);
  EXPECT_EQ(1, Check(noRate));
}

// 66 and 77 are the H.264 profile_idc values of Baseline and Main.
TEST(KestavcLibrary, PresetsChooseTheProfile) {
  Record baseline(0);
  Record main(2);
  EXPECT_EQ(66, ReadInt32(baseline.bytes, kProfileIdc));
  EXPECT_EQ(0, ReadInt32(baseline.bytes, kBFrames));
  EXPECT_EQ(77, ReadInt32(main.bytes, kProfileIdc));
  EXPECT_GT(ReadInt32(main.bytes, kBFrames), 0);
}

TEST(KestavcLibrary, ParameterSetsAreTheSameFromEveryInstanceOfARecord) {
  for (int preset : {0, 2}) {
    Record r(preset);
    std::vector<std::vector<std::uint8_t>> sets;
    for (int i = 0; i < 2; ++i) {
      void* instance = KestavcLibrary().CreateInstance(nullptr, r.bytes, 0, -1, 0, 0);
      ASSERT_NE(nullptr, instance);
      std::vector<std::uint8_t> buffer(1024);
      // Carries the buffer's capacity in and the length of the sets out.
      int length = 1024;
      ASSERT_EQ(0, KestavcLibrary().GetParameterSets(instance, r.bytes, buffer.data(), &length));
      buffer.resize(length);
      sets.push_back(buffer);
      // Too small for the sets, so the call must fail. The later check that the sets exceed 8
      // bytes keeps this case meaningful.
      int tooSmall = 8;
      EXPECT_NE(0, KestavcLibrary().GetParameterSets(instance, r.bytes, buffer.data(), &tooSmall));
      KestavcLibrary().FreeInstance(instance);
    }
    EXPECT_EQ(sets[0], sets[1]);
    ASSERT_GT(sets[0].size(), 8u);
    // A four-byte start code, then 0x67, whose low five bits give type 7, a sequence parameter
    // set. The byte after it is the profile.
    EXPECT_EQ(std::vector<std::uint8_t>({0, 0, 0, 1, 0x67, static_cast<std::uint8_t>(preset ? 77 : 66)}),
              std::vector<std::uint8_t>(sets[0].begin(), sets[0].begin() + 6));
  }
}

TEST(KestavcLibrary, EveryRunIsOneLengthPrefixedSlice) {
  Record r(2);
  void* instance = KestavcLibrary().CreateInstance(nullptr, r.bytes, 0, -1, 0, 0);
  ASSERT_NE(nullptr, instance);
  RunRecorder out;
  ASSERT_EQ(0, KestavcLibrary().AttachBufstream(instance, &out, 0, 0));
  // A 4:2:0 picture: 64 * 48 = 3072 luma bytes and two chroma planes of 768, 4608 in all.
  std::vector<std::uint8_t> frame(64 * 48 * 3 / 2);
  for (int i = 0; i < 12; ++i) {
    for (std::size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<std::uint8_t>(k * 7 + i * 13);
    KestavcLibrary().EncodePicture(instance, frame.data(), 64, 64, 48, 0x30323449, 8192, nullptr);
  }
  // Both calls must fail, one for a size that differs from the record's and one for another format
  // code. Neither may add a run to the 12 counted below.
  EXPECT_NE(0, KestavcLibrary().EncodePicture(instance, frame.data(), 64, 32, 48, 0x30323449, 8192, nullptr));
  EXPECT_NE(0, KestavcLibrary().EncodePicture(instance, frame.data(), 64, 64, 48, 0x34424752, 8192, nullptr));
  // Preset 2 uses B frames, so pictures can still be held back for reordering. The runs are
  // complete only after this call.
  KestavcLibrary().FinishInstance(instance, 0);
  KestavcLibrary().FreeInstance(instance);
  ASSERT_EQ(12u, out.runs.size());
  for (const auto& run : out.runs) {
    ASSERT_GT(run.size(), 5u);
    // The prefix is big-endian and does not count itself: 0, 0, 1, 44 means 300 bytes in a run of
    // 304.
    const std::uint32_t length = std::uint32_t{run[0]} << 24 | run[1] << 16 | run[2] << 8 | run[3];
    EXPECT_EQ(run.size() - 4, length);
    // Type 5 is a slice of an IDR picture and type 1 a slice of any other. The first run must be
    // type 5, since decoding can start only there.
    const int type = run[4] & 0x1F;
    EXPECT_TRUE(type == 1 || type == 5) << type;
  }
  EXPECT_EQ(5, out.runs[0][4] & 0x1F);
}

// An output whose buffer cannot hold a slice: the picture fails and none of it goes out, while
// pictures whose slices fit go on.
TEST(KestavcLibrary, ASliceWithoutRoomFailsItsPicture) {
  Record r(2);
  void* instance = KestavcLibrary().CreateInstance(nullptr, r.bytes, 0, -1, 0, 0);
  ASSERT_NE(nullptr, instance);
  RunRecorder out;
  ASSERT_EQ(0, KestavcLibrary().AttachBufstream(instance, &out, 0, 0));
  std::vector<std::uint8_t> frame(64 * 48 * 3 / 2);
  out.buffer.resize(16);
  int failed = 0;
  // The fixed seed makes the noise the same in each run, and the unsigned arithmetic wraps by
  // definition.
  std::uint32_t noise = 1;
  for (int i = 0; i < 12; ++i) {
    // Noise: no slice of any picture fits in 16 bytes.
    for (std::uint8_t& sample : frame) sample = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    // A call that only queues its picture can succeed even now. A failure shows once a slice is
    // due for output, and each failed call costs one picture, which the final count relies on.
    failed += KestavcLibrary().EncodePicture(instance, frame.data(), 64, 64, 48, 0x30323449, 8192, nullptr) != 0;
  }
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(out.runs.empty());
  // The pictures x264 still holds come out whole once there is room.
  out.buffer.resize(1 << 16);
  EXPECT_EQ(0, KestavcLibrary().FinishInstance(instance, 0));
  EXPECT_EQ(12u - static_cast<unsigned>(failed), out.runs.size());
  KestavcLibrary().FreeInstance(instance);
}

// Pictures written back through the converter, one per slot that asks for it.
int g_written = 0;
// Only counts the calls and leaves the picture and the slot alone.
bool CountWritten(const PlanarPicture&, PictureSlot&) {
  ++g_written;
  return true;
}

// A slot marked unread completes without its picture being written into it; the others get theirs.
TEST(KestavcLibrary, OnlySlotsThatAreReadGetTheirPictureWritten) {
  PictureConverters converters;
  converters.planarToSlot = CountWritten;
  SetPictureConverters(converters);
  Record r(2);
  void* instance = KestavcLibrary().CreateInstance(nullptr, r.bytes, 0, -1, 0, 0);
  ASSERT_NE(nullptr, instance);
  RunRecorder out;
  ASSERT_EQ(0, KestavcLibrary().AttachBufstream(instance, &out, 0, 0));
  std::vector<std::uint8_t> frame(64 * 48 * 3 / 2, 128);
  constexpr int kPictures = 12;
  // Declared outside the loop because the encoder is given their addresses and may complete a slot
  // several calls later, up to the finish.
  PictureSlot slots[kPictures];
  int read = 0;
  g_written = 0;
  for (int i = 0; i < kPictures; ++i) {
    // Slots 0, 3, 6 and 9 are to be read, so 4 writes are expected for 12 completed slots.
    slots[i].flags = i % 3 == 0 ? 0 : kPictureUnread;
    read += i % 3 == 0;
    ExtensionRecord extension = {};
    extension[0] = reinterpret_cast<std::uintptr_t>(&slots[i]);
    ASSERT_EQ(0, KestavcLibrary().EncodePicture(instance, frame.data(), 64, 64, 48, 0x30323449, 8192, extension));
  }
  KestavcLibrary().FinishInstance(instance, 0);
  KestavcLibrary().FreeInstance(instance);
  // The converters are set for the library and not for one instance, so the defaults are put back
  // for the tests that follow.
  SetPictureConverters(PictureConverters{});
  for (const PictureSlot& slot : slots) EXPECT_EQ(kPictureComplete, slot.flags & kPictureComplete);
  EXPECT_EQ(read, g_written);
}

}  // namespace
}  // namespace kestavc
