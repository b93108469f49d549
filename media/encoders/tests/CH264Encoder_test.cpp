// CH264Encoder over a fake library table.
#include "media/encoders/CH264Encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/vendor/Bufstream.h"

namespace ryxds {
namespace {

using namespace kestavc;

// What the fake library does and saw; one test at a time uses it.
struct FakeLibrary {
  // Returned unchanged by FakeCheck. The validation cases expect 0 and 4 to be accepted while the
  // width is kept, and 1 to be refused.
  int checkResult = 0;
  bool checkChangesWidth = false;
  bool failCreate = false;
  int attachResult = 0;
  int delay = 0;  // pictures held before a slot completes
  // Two units of 14 bytes in all, each led by the start code 0, 0, 0, 1: the 0x67 unit holds 4
  // bytes and the 0x68 unit 2. The expected configuration record repeats these bytes and lengths,
  // so a change here needs the same change there.
  std::vector<std::uint8_t> parameterSets = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4};
  std::vector<int> presets;
  // Copies taken as a picture arrives, before the fake sets a completion flag. The plane pointers
  // inside still refer to the encoder's buffers.
  std::vector<PictureSlot> slotsSeen;
  // Slots not completed yet, oldest at the front. The fake doesn't own them; it sets their flags
  // through these pointers later.
  std::deque<PictureSlot*> held;
  int instances = 0;
  // Doubles as the number written into the next picture. It advances before the chunk is written,
  // so a picture that fails for lack of room is numbered too.
  int encoded = 0;
  // Must be at least 5, because FakeEncode writes bytes 3 and 4 of the chunk.
  std::uint32_t chunkSize = 5;
  // The entry points are plain functions without a context argument for the test, so they reach
  // its state through this pointer. The fixture sets it before each test and clears it afterwards;
  // encoders are locals of the test bodies and so are gone by then.
  static FakeLibrary* current;
};
FakeLibrary* FakeLibrary::current = nullptr;

struct FakeInstance {
  bufstream* output = nullptr;
};

// The record is changed before the result is returned, whatever that result is. A test can
// therefore tell a kept record (77 at offset 1000) from a restored one.
int FakeCheck(Resolver resolver, std::uint8_t* record, int, int) {
  FakeLibrary& f = *FakeLibrary::current;
  EXPECT_NE(nullptr, resolver("malloc"));
  WriteInt32(record, 1000, 77);  // a field of the library's own
  if (f.checkChangesWidth) WriteInt32(record, kWidth, ReadInt32(record, kWidth) + 16);
  return f.checkResult;
}
// Leaves 5 in two fields on purpose: a test that then reads 0 proves that the encoder cleared them
// after loading the preset, not before.
void FakePreset(std::uint8_t* record, int preset, int) {
  FakeLibrary::current->presets.push_back(preset);
  WriteInt32(record, kPresetField72, 5);
  WriteInt32(record, kPresetField2212, 5);
}
// The instance is counted on success alone, so a refused creation leaves the count balanced with
// FakeFree.
void* FakeCreate(Resolver, std::uint8_t*, int, int b, int, int) {
  FakeLibrary& f = *FakeLibrary::current;
  EXPECT_EQ(-1, b);
  if (f.failCreate) return nullptr;
  ++f.instances;
  return new FakeInstance;
}
// The output is stored even when a failing result is returned, and the instance stays allocated.
// Freeing it after a failed attach is left to the encoder.
int FakeAttach(void* instance, bufstream* output, int, int) {
  static_cast<FakeInstance*>(instance)->output = output;
  return FakeLibrary::current->attachResult;
}
// The length works both ways: it comes in as the room in the buffer, 1024, and goes out as the 14
// bytes written.
int FakeParameterSets(void*, std::uint8_t*, std::uint8_t* buffer, int* length) {
  const auto& sets = FakeLibrary::current->parameterSets;
  EXPECT_EQ(1024, *length);
  std::memcpy(buffer, sets.data(), sets.size());
  *length = static_cast<int>(sets.size());
  return 0;
}
// Writes one 5-byte chunk per picture and completes the slot `delay` pictures back, filling it
// with the number of the picture it holds.
int FakeEncode(void* instance, const std::uint8_t*, int, int, int, std::uint32_t, int flags, std::uintptr_t* extension) {
  FakeLibrary& f = *FakeLibrary::current;
  EXPECT_EQ(8192, flags);
  // The slot's address travels as an integer in the first extension word.
  auto* slot = reinterpret_cast<PictureSlot*>(extension[0]);
  // Slots are used again, so a completion flag left from an earlier picture would make this one
  // look finished before the fake completes it.
  EXPECT_EQ(0u, slot->flags);
  f.slotsSeen.push_back(*slot);
  std::memset(slot->plane[0], f.encoded, 4);
  ++f.encoded;
  f.held.push_back(slot);
  // The new slot is queued before this test, so a delay of 0 completes the picture just given,
  // while a delay of 2 completes the first picture during the third call.
  if (static_cast<int>(f.held.size()) > f.delay) {
    f.held.front()->flags |= kPictureComplete | 0x4;
    f.held.pop_front();
  }
  bufstream* output = static_cast<FakeInstance*>(instance)->output;
  // As the library does: a chunk without room fails the picture.
  std::uint8_t* room = output->RequestSpace(output, f.chunkSize);
  // The slot work above is already done, so a missing chunk does not hold back the reconstructed
  // picture.
  if (!room) return -1;
  // With the default size of 5 the chunk becomes 0, 0, 0, 1, 0x65; a larger one is padded with
  // zeros.
  std::memset(room, 0, f.chunkSize);
  room[3] = 1;
  room[4] = 0x65;
  output->ConfirmBytes(output, f.chunkSize);
  return 0;
}
int FakeFinish(void*, int) {
  return 0;
}
void FakeFree(void* instance) {
  delete static_cast<FakeInstance*>(instance);
  --FakeLibrary::current->instances;
}
constexpr EntryPoints kFake{FakeCheck, FakePreset, FakeCreate, FakeAttach, FakeParameterSets, FakeEncode,
                            FakeFinish, FakeFree};

// Owns a copy of the bytes, so the tests can inspect a chunk long after the callback that
// delivered it.
struct Chunk {
  tUIDAndConfRecord id;
  std::vector<std::uint8_t> bytes;
  std::uint32_t flag;
};

class CH264EncoderFake : public ::testing::Test {
 protected:
  void SetUp() override { FakeLibrary::current = &fake_; }
  void TearDown() override { FakeLibrary::current = nullptr; }

  void OnChunk(tUIDAndConfRecord id, const tCallbackInfo& info) {
    chunks_.push_back({id, std::vector<std::uint8_t>(info.data, info.data + info.byteCount), info.segmentFlag});
  }
  std::unique_ptr<CH264Encoder> Make(int processors = 2) {
    return std::make_unique<CH264Encoder>(3, handler_, kFake, processors);
  }
  // The length goes in as the preview's capacity and comes back as the bytes delivered, 0 when no
  // picture was handed over. The helper expects S_OK, so a test of a failing picture calls
  // EncodeFrame itself.
  std::int32_t Encode(CH264Encoder& e, std::vector<std::uint8_t>* preview) {
    std::vector<std::uint8_t> frame(e.Width() * e.Height() * 3 / 2);
    std::int32_t length = preview ? static_cast<std::int32_t>(preview->size()) : 0;
    EXPECT_EQ(S_OK, e.EncodeFrame(frame.data(), e.Width(), e.Height(), MakeFourCC('I', '4', '2', '0'),
                                  preview ? preview->data() : nullptr, &length));
    return length;
  }

  FakeLibrary fake_;
  std::vector<Chunk> chunks_;
  quenmark::functor::MemFunHandler<CH264EncoderFake, void(tUIDAndConfRecord, const tCallbackInfo&)> handler_{
      this, &CH264EncoderFake::OnChunk};
};

TEST_F(CH264EncoderFake, ResetLoadsBaselineDefaults) {
  auto e = Make();
  EXPECT_EQ(std::vector<int>{0}, fake_.presets);
  EXPECT_EQ(320, e->Width());
  EXPECT_EQ(240, e->Height());
  EXPECT_EQ(31, ReadInt32(e->Settings(), kLevel));
  EXPECT_EQ(15.0, ReadDouble(e->Settings(), kFrameRate));
  EXPECT_EQ(0, ReadInt32(e->Settings(), kPresetField72));
  EXPECT_EQ(0, ReadInt32(e->Settings(), kPresetField2212));
}

TEST_F(CH264EncoderFake, SetProfileLoadsThePresetAndRefusesOtherIndexes) {
  auto e = Make();
  EXPECT_EQ(S_OK, e->SetProfile(1));
  // The profile index is not the library's preset number: index 1 loads preset 2.
  EXPECT_EQ(2, fake_.presets.back());
  EXPECT_EQ(1, e->ProfileIndex());
  EXPECT_EQ(0, ReadInt32(e->Settings(), kPresetField72));
  EXPECT_EQ(0, ReadInt32(e->Settings(), kPresetField2212));
  EXPECT_EQ(E_FAIL, e->SetProfile(2));
  EXPECT_EQ(E_FAIL, e->SetProfile(-1));
  // A refused index leaves the earlier choice in force.
  EXPECT_EQ(1, e->ProfileIndex());
}

TEST_F(CH264EncoderFake, ValidateSettingsKeepsOrRestoresTheRecord) {
  struct Case {
    int result;
    bool changesWidth;
    bool accepted;
  };
  const Case cases[] = {{0, false, true}, {4, false, true}, {4, true, false}, {1, false, false}, {0, true, false}};
  for (const Case& c : cases) {
    auto e = Make();
    // Cleared first, so that 77 afterwards can come from FakeCheck alone.
    WriteInt32(e->Settings(), 1000, 0);
    fake_.checkResult = c.result;
    fake_.checkChangesWidth = c.changesWidth;
    EXPECT_EQ(c.accepted, e->ValidateSettings()) << c.result << " " << c.changesWidth;
    EXPECT_EQ(c.accepted ? 77 : 0, ReadInt32(e->Settings(), 1000));
    // When the fake changes the width it writes 336, so 320 here shows that the old record came
    // back.
    EXPECT_EQ(320, e->Width());
    fake_.checkResult = 0;
    fake_.checkChangesWidth = false;
  }
}

TEST_F(CH264EncoderFake, OpenCapsThePrecisionByProcessorsAndArea) {
  struct Case {
    int mode;
    int processors;
    int width;
    int height;
    int precision;
  };
  const Case cases[] = {{1, 2, 640, 480, 2},  {1, 2, 704, 480, 0},  {1, 1, 704, 480, 0},  {1, 4, 768, 576, 2},
                        {1, 3, 800, 576, 0},  {1, 8, 1024, 768, 2}, {1, 5, 1280, 720, 0}, {0, 2, 704, 480, 2},
                        {2, 1, 1280, 720, 2}};
  for (const Case& c : cases) {
    auto e = Make(c.processors);
    WriteInt32(e->Settings(), kModeWord, c.mode);
    // 7 is above each expected result, so the 2 or 0 read later must have been written by Open.
    WriteInt32(e->Settings(), kPixelPrecision, 7);
    WriteInt32(e->Settings(), kOpenField2852, 7);
    e->SetOutputSize(c.width, c.height);
    EXPECT_EQ(S_OK, e->Open());
    // In mode 1 the limit depends on processors and area: two processors keep 2 at 640 x 480
    // (307200 pixels) but get 0 at 704 x 480 (337920), and four still keep 2 at 768 x 576. The
    // cases in modes 0 and 2 get 2 even at sizes that give 0 in mode 1.
    EXPECT_EQ(c.precision, ReadInt32(e->Settings(), kPixelPrecision)) << c.processors << " " << c.width;
    EXPECT_EQ(0, ReadInt32(e->Settings(), kOpenField2852));
  }
  // No case calls Close, so a count of 0 shows that destroying an encoder frees its instance.
  EXPECT_EQ(0, fake_.instances);
}

TEST_F(CH264EncoderFake, OpenFailures) {
  auto e = Make();
  fake_.failCreate = true;
  EXPECT_EQ(E_FAIL, e->Open());
  fake_.failCreate = false;
  fake_.attachResult = 3;
  EXPECT_EQ(E_FAIL, e->Open());
  fake_.checkResult = 1;
  EXPECT_EQ(E_FAIL, e->Open());
  std::uint8_t* bytes = nullptr;
  std::int32_t length = -1;
  EXPECT_EQ(E_FAIL, e->BuildDecoderConfiguration(&bytes, &length));
  EXPECT_EQ(nullptr, bytes);
  EXPECT_EQ(E_FAIL, Make()->EncodeFrame(nullptr, 320, 240, 0, nullptr, nullptr));  // not open
}

TEST_F(CH264EncoderFake, PictureSlotLayouts) {
  // The plane fields are byte offsets from the start of the picture buffer, with -1 for a plane
  // that must be null. For BGR3 a row of 10 x 3 = 30 bytes is padded to 32, which makes 6 x 32 =
  // 192 bytes; the first plane pointer is at 5 x 32 = 160 with stride -32, so rows run from the
  // end of the buffer backwards.
  struct Case {
    const char* fourcc;
    int size;
    std::ptrdiff_t plane1;
    int stride1;
    std::ptrdiff_t plane2;
    std::ptrdiff_t plane3;
    int stride23;
  };
  // 10 x 6 pictures.
  const Case cases[] = {{"I420", 90, 0, 10, 60, 75, 5}, {"YV12", 90, 0, 10, 60, 75, 5},  {"UYVY", 120, 0, 20, -1, -1, 0},
                        {"YUY2", 120, 0, 20, -1, -1, 0}, {"BGR3", 192, 160, -32, -1, -1, 0}, {"BGRA", 240, 200, -40, -1, -1, 0}};
  for (const Case& c : cases) {
    auto e = Make();
    e->SetOutputSize(10, 6);
    ASSERT_EQ(S_OK, e->Open());
    const FOURCC fourcc = MakeFourCC(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
    ASSERT_EQ(S_OK, e->AllocatePictureSlots(fourcc));
    EXPECT_EQ(c.size, e->PictureSize()) << c.fourcc;
    EXPECT_EQ(fourcc, e->PictureFormat());
    fake_.slotsSeen.clear();
    // Pointers from earlier cases stay in the held queue after their encoders are gone. A delay
    // above the number of cases keeps the fake from completing, and so writing to, one of them.
    fake_.delay = 100;
    Encode(*e, nullptr);
    ASSERT_EQ(1u, fake_.slotsSeen.size());
    const PictureSlot& s = fake_.slotsSeen[0];
    EXPECT_EQ(10, s.width);
    EXPECT_EQ(6, s.height);
    EXPECT_EQ(fourcc, s.fourcc);
    const std::uint8_t* base = s.plane[0] - c.plane1;
    EXPECT_EQ(c.stride1, s.stride[0]) << c.fourcc;
    if (c.plane2 >= 0) {
      EXPECT_EQ(c.plane2, s.plane[1] - base);
      EXPECT_EQ(c.plane3, s.plane[2] - base);
      EXPECT_EQ(c.stride23, s.stride[1]);
      EXPECT_EQ(c.stride23, s.stride[2]);
    } else {
      EXPECT_EQ(nullptr, s.plane[1]);
      EXPECT_EQ(nullptr, s.plane[2]);
    }
  }
  auto e = Make();
  ASSERT_EQ(S_OK, e->Open());
  // The code is matched as given: YUYV is refused although YUY2 is accepted.
  EXPECT_EQ(E_FAIL, e->AllocatePictureSlots(MakeFourCC('Y', 'U', 'Y', 'V')));
}

TEST_F(CH264EncoderFake, ReconstructedPicturesComeBackInOrderOnceComplete) {
  auto e = Make();
  e->SetOutputSize(16, 16);
  ASSERT_EQ(S_OK, e->Open());
  ASSERT_EQ(S_OK, e->AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  fake_.delay = 2;
  std::vector<std::uint8_t> preview(384);
  // With a delay of 2 the first two calls have no finished picture to return; the third returns
  // picture 0.
  EXPECT_EQ(0, Encode(*e, &preview));
  EXPECT_EQ(0, Encode(*e, &preview));
  for (int picture = 0; picture < 25; ++picture) {  // around the ring more than twice
    ASSERT_EQ(384, Encode(*e, &preview));
    EXPECT_EQ(picture, preview[0]);
  }
}

TEST_F(CH264EncoderFake, ASmallPreviewBufferGetsNothingButTheSlotIsConsumed) {
  auto e = Make();
  e->SetOutputSize(16, 16);
  ASSERT_EQ(S_OK, e->Open());
  ASSERT_EQ(S_OK, e->AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  std::vector<std::uint8_t> small(383);
  std::vector<std::uint8_t> preview(384);
  // 383 is one byte short of 16 x 16 x 1.5 = 384. Picture 0 is dropped here, so the next call
  // returns picture 1; picture 2 is dropped in the same way below, and 3 follows.
  EXPECT_EQ(0, Encode(*e, &small));
  EXPECT_EQ(384, Encode(*e, &preview));
  EXPECT_EQ(1, preview[0]);
  EXPECT_EQ(0, Encode(*e, nullptr));  // no preview buffer: consumed too
  EXPECT_EQ(384, Encode(*e, &preview));
  EXPECT_EQ(3, preview[0]);
}

// The output holds 16 x 16 x 1.5 = 384 bytes: a bigger chunk fails its picture, which still
// gives its reconstructed picture back.
TEST_F(CH264EncoderFake, APictureWhoseChunkFindsNoRoomFails) {
  auto e = Make();
  e->SetOutputSize(16, 16);
  ASSERT_EQ(S_OK, e->Open());
  ASSERT_EQ(S_OK, e->AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  std::vector<std::uint8_t> frame(384), preview(384);
  std::int32_t length = 384;
  fake_.chunkSize = 385;
  EXPECT_EQ(E_FAIL, e->EncodeFrame(frame.data(), 16, 16, MakeFourCC('I', '4', '2', '0'), preview.data(), &length));
  // The length is filled in even though the call answers E_FAIL.
  EXPECT_EQ(384, length);
  fake_.chunkSize = 384;
  EXPECT_EQ(384, Encode(*e, &preview));
  ASSERT_EQ(2u, chunks_.size()) << "the configuration, then the one chunk that fitted";
  EXPECT_EQ(384u, chunks_[1].bytes.size());
}

TEST_F(CH264EncoderFake, ConfigurationChunkLeadsEveryOpen) {
  auto e = Make();
  e->SetLevel(16);
  ASSERT_EQ(S_OK, e->Open());
  ASSERT_EQ(S_OK, e->AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  Encode(*e, nullptr);
  Encode(*e, nullptr);
  e->Close();
  EXPECT_EQ(0, fake_.instances);
  e->SetLevel(31);
  ASSERT_EQ(S_OK, e->Open());
  ASSERT_EQ(S_OK, e->AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  Encode(*e, nullptr);
  // Configuration and two pictures from the first open, then configuration and one picture from
  // the second.
  ASSERT_EQ(5u, chunks_.size());
  const std::vector<bool> isConfiguration = {true, false, false, true, false};
  // The start codes are gone and each unit follows a two-byte length: 0, 4 before the 0x67 unit
  // and 0, 2 before the 0x68 unit. Byte 7 carries the level: 16 is written as 11, whereas 31 in
  // the second open stays 31.
  const std::vector<std::uint8_t> record = {0, 0, 0, 0, 1, 66, 0, 11, 0xFF, 0xE1, 0, 4, 0x67, 1, 2, 3, 1, 0, 2, 0x68, 4};
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    EXPECT_EQ(3, chunks_[i].id.streamNumber);
    EXPECT_EQ(isConfiguration[i], chunks_[i].id.isConfiguration) << i;
  }
  EXPECT_EQ(record, chunks_[0].bytes);
  EXPECT_EQ(1u, chunks_[0].flag);
  EXPECT_EQ(31, chunks_[3].bytes[7]);
  EXPECT_EQ(std::vector<std::uint8_t>({0, 0, 0, 1, 0x65}), chunks_[1].bytes);
}

TEST_F(CH264EncoderFake, KeyFrameIntervalIsHeld) {
  auto e = Make();
  // Zero and negative intervals become 33, and values above 300 are held at 300; 1 and 300 are the
  // ends of the range kept as given.
  const std::pair<int, int> cases[] = {{0, 33}, {-5, 33}, {1, 1}, {300, 300}, {301, 300}};
  for (const auto& [given, held] : cases) {
    e->SetKeyFrameInterval(given);
    EXPECT_EQ(held, ReadInt32(e->Settings(), kKeyFrameInterval)) << given;
  }
  e->SetBitRate(700);
  // The rate is given in thousands and stored multiplied out, in two fields that must agree.
  EXPECT_EQ(700000, ReadInt32(e->Settings(), kBitRate));
  EXPECT_EQ(700000, ReadInt32(e->Settings(), kBitRateCopy));
}

}  // namespace
}  // namespace ryxds
