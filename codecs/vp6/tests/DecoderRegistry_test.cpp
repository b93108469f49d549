// Registrations by FourCC, the handle life cycle and the picture records.
#include "codecs/vp6/DecoderRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vp6 {
namespace {

// Packs the first character into the lowest byte, so "VP60" becomes 0x30365056. The casts through
// unsigned char keep a character above 127 from spreading its sign into the higher bytes, and the
// array type accepts four characters plus the terminator.
constexpr std::uint32_t Fourcc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

constexpr std::uint32_t kVersion = kDecoderInterfaceVersion;
// Only the address matters: it stands for the implementation's state and is compared with what the
// handle gives back.
int gState = 0;
int gDestroyed = 0;
// Lets a test make the reset handler fail.
int gResetResult = 0;

int Init(DecoderHandle*) { return 0; }
int Reset(DecoderHandle*) { return gResetResult; }
int Destroy(DecoderHandle*) { return ++gDestroyed, 0; }
// Returns the stream number plus 100, so a test can tell that the handler ran and which stream
// reached it.
int Decode(DecoderHandle*, PictureRecord*, int stream) { return 100 + stream; }

// Installs its handlers on the new handle and returns the state to keep there. It sets no handler
// for control or output format, which the life cycle test relies on.
void* Create(DecoderHandle* h) {
  DecoderSetInitHandler(h, Init);
  DecoderSetResetHandler(h, Reset);
  DecoderSetDestroyHandler(h, Destroy);
  DecoderSetDecodeHandler(h, Decode);
  return &gState;
}
// A null state tells the registry that creation failed.
void* CreateFails(DecoderHandle*) { return nullptr; }

// Called in two steps: a null buffer asks for the size in bytes, and a second call copies the
// list. The size counts the closing zero, so it is 12 for two formats, and the buffer must hold
// all of it.
int Formats(const StreamDescription*, std::uint32_t* buffer, std::uint32_t* size) {
  static const std::uint32_t kList[] = {Fourcc("I420"), Fourcc("YUY2"), 0};
  if (!buffer) {
    *size = sizeof kList;
    return 0;
  }
  std::memcpy(buffer, kList, sizeof kList);
  return 0;
}

// Registrations outlive a test, so VP60 is added before each one and removed after it. If one were
// left behind, the next SetUp would fail as already registered.
class DecoderRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DecoderRegister(Create, Formats, Fourcc("VP60"), kVersion), 0);
    gDestroyed = 0;
    gResetResult = 0;
  }
  void TearDown() override { DecoderUnregister(Fourcc("VP60"), kVersion); }
};

TEST_F(DecoderRegistryTest, RegistrationsIgnoreTheCaseOfTheirFourcc) {
  EXPECT_EQ(UppercaseFourcc(Fourcc("vp6f")), Fourcc("VP6F"));
  EXPECT_EQ(DecoderRegister(Create, Formats, Fourcc("vp60"), kVersion), kDecoderAlreadyRegistered);
  EXPECT_EQ(DecoderIsRegistered(Fourcc("vP60")), 0);
  DecoderRegistration* node = nullptr;
  ASSERT_EQ(DecoderFindRegistration(Fourcc("vp60"), &node), 0);
  EXPECT_EQ(node->fourcc, Fourcc("VP60"));
  EXPECT_EQ(DecoderIsRegistered(Fourcc("VP61")), kDecoderNotRegistered);
  EXPECT_EQ(DecoderUnregister(Fourcc("VP61"), kVersion), kDecoderNotRegistered);
}

// The upper half must be 0x0600 and the next byte 0 or 1; the lowest byte is not judged, as
// 0x060001FF shows. Pictures follow the same rule but report -9.
TEST_F(DecoderRegistryTest, InterfaceVersionsOutside600To601AreRefused) {
  struct Case {
    std::uint32_t version;
    int result;
  };
  const Case cases[] = {{0x06000104, 0}, {0x06000004, 0}, {0x060001FF, 0},
                        {0x06000204, kDecoderBadVersion}, {0x06010104, kDecoderBadVersion},
                        {0x05000104, kDecoderBadVersion}};
  for (const Case& c : cases) {
    DecoderHandle* h = nullptr;
    EXPECT_EQ(DecoderCreate(&h, Fourcc("VP60"), c.version), c.result) << std::hex << c.version;
    if (h) DecoderDestroy(h);
    PictureRecord* p = nullptr;
    EXPECT_EQ(PictureCreate(&p, nullptr, 4, 4, 4, c.version), c.result == 0 ? 0 : -9);
    if (p) PictureDestroy(p);
  }
}

TEST_F(DecoderRegistryTest, FailedCreationsLeaveNoHandle) {
  // Starts as a non-null pointer, to prove that a failed creation overwrites it with null.
  DecoderHandle* h = reinterpret_cast<DecoderHandle*>(&gState);
  EXPECT_EQ(DecoderCreate(&h, Fourcc("VP62"), kVersion), kDecoderNotRegistered);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(DecoderRegister(CreateFails, nullptr, Fourcc("VP62"), kVersion), 0);
  EXPECT_EQ(DecoderCreate(&h, Fourcc("VP62"), kVersion), kDecoderNoMemory);
  EXPECT_EQ(h, nullptr);
  // TearDown only removes VP60, so this registration has to be taken out here.
  EXPECT_EQ(DecoderUnregister(Fourcc("VP62"), kVersion), 0);
}

// Walks one handle through its states: created but not ready, initialised, still initialised after
// a failed reset, and not ready again after a successful one. Only then is it destroyed, which
// still calls the implementation's handler.
TEST_F(DecoderRegistryTest, DecodingNeedsAnInitialisedHandle) {
  DecoderHandle* h = nullptr;
  ASSERT_EQ(DecoderCreate(&h, Fourcc("vp60"), kVersion), 0);
  EXPECT_EQ(DecoderGetState(h), &gState);
  EXPECT_EQ(DecoderDecode(h, nullptr, 0), kDecoderNotReady);
  const StreamDescription d{Fourcc("VP60"), 320, 240, 24};
  ASSERT_EQ(DecoderInit(h, nullptr, &d), 0);
  EXPECT_EQ(DecoderDecode(h, nullptr, 2), 102);
  gResetResult = -11;
  EXPECT_EQ(DecoderReset(h), -11);
  EXPECT_EQ(DecoderDecode(h, nullptr, 0), 100) << "a failed reset keeps the handle initialised";
  gResetResult = 0;
  EXPECT_EQ(DecoderReset(h), 0);
  EXPECT_EQ(DecoderDecode(h, nullptr, 0), kDecoderNotReady);
  EXPECT_EQ(DecoderControl(h, 1, 2), kDecoderNull);  // no control handler
  EXPECT_EQ(DecoderSetOutputFormat(h, 1), kDecoderUnsupported);

  std::int32_t x = 0, y = 0, w = 0, height = 0;
  DecoderSetOffset(h, 0, 10, -4);
  // Mode 0 sets the offset and mode 1 adds to it. Only the low 16 bits of a step count, so 0x10005
  // adds 5 and x becomes 10 + 5 = 15, while y becomes -4 + 1 = -3.
  DecoderSetOffset(h, 1, 0x10005, 1);  // steps are signed 16-bit
  ASSERT_EQ(DecoderGetGeometry(h, &x, &y, &w, &height), 0);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, -3);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(height, 240);
  DecoderSetOffset(h, 0, 1, 1);
  // Outputs that are not wanted may be null.
  DecoderGetGeometry(h, &x, nullptr, nullptr, nullptr);
  EXPECT_EQ(x, 1);

  const std::uint8_t bytes[3] = {};
  EXPECT_EQ(DecoderSetInput(h, bytes, 3), 0);
  // The handle keeps the caller's pointer and makes no copy, so the bytes must outlive their use.
  EXPECT_EQ(DecoderGetInputData(h), bytes);
  EXPECT_EQ(DecoderGetInputSize(h), 3u);
  EXPECT_EQ(DecoderDestroy(h), 0);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(DecoderDecode(nullptr, nullptr, 0), kDecoderNull);
  EXPECT_EQ(DecoderGetState(nullptr), nullptr);
}

TEST_F(DecoderRegistryTest, SupportedFormatsComeFromTheImplementationsList) {
  const StreamDescription vp60{Fourcc("VP60"), 16, 16, 24};
  const StreamDescription vp62{Fourcc("VP62"), 16, 16, 24};
  struct Case {
    const StreamDescription* description;
    std::uint32_t format;
    int result;
  };
  // Format 0 is refused although the list ends with a zero: the terminator does not count as an
  // entry. An unregistered FourCC and a null description give different errors.
  const Case cases[] = {{&vp60, Fourcc("YUY2"), 0},
                        {&vp60, Fourcc("I420"), 0},
                        {&vp60, Fourcc("RGB3"), kDecoderUnsupported},
                        {&vp60, 0, kDecoderUnsupported},
                        {&vp62, Fourcc("I420"), kDecoderNotRegistered},
                        {nullptr, Fourcc("I420"), kDecoderUnsupported}};
  for (const Case& c : cases) EXPECT_EQ(DecoderSupportsFormat(c.description, c.format, kVersion), c.result);
}

TEST(PictureRecord, CropKeepsWhatIsNegativeAndInvalidPicturesAreRefused) {
  std::uint8_t pixels[16] = {};
  PictureRecord* p = nullptr;
  ASSERT_EQ(PictureCreate(&p, pixels, 4, 4, -4, kVersion), 0);
  // x and y start at 9 so that the zeros expected below must have been written by the call.
  int x = 9, y = 9, w = 0, h = 0;
  ASSERT_EQ(PictureGetCrop(p, &x, &y, &w, &h), 0);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 4, 4}));
  ASSERT_EQ(PictureSetCrop(p, 1, 2, 3, 3), 0);
  // The negative x and y leave 1 and 2 in place while width and height change to 2 and 1.
  ASSERT_EQ(PictureSetCrop(p, -1, -1, 2, 1), 0);
  PictureGetCrop(p, &x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{1, 2, 2, 1}));
  std::uint8_t* data = nullptr;
  int stride = 0;
  ASSERT_EQ(PictureGetLayout(p, &data, nullptr, nullptr, &stride), 0);
  EXPECT_EQ(data, pixels);
  EXPECT_EQ(stride, -4);

  // A record not made by PictureCreate is refused for data, yet destroying it returns 0; a null
  // record gives -3 in both calls that are tried with one.
  PictureRecord caller;  // the caller's own record, never valid
  EXPECT_EQ(PictureSetData(&caller, pixels), -2);
  EXPECT_EQ(PictureSetCrop(nullptr, 0, 0, 0, 0), -3);
  EXPECT_EQ(PictureDestroy(&caller), 0);
  EXPECT_EQ(PictureDestroy(nullptr), -3);
  EXPECT_EQ(PictureDestroy(p), 0);
}

}  // namespace
}  // namespace vp6
