// The conversion of caller pictures into the codec's input picture, seen through ICM_COMPRESS:
// placement, row order by the height's sign, edge padding, the alpha plane and the formats that are
// not converted.

#include <gtest/gtest.h>

#include <functional>

#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

constexpr FOURCC kI420 = MakeFourCC('I', '4', '2', '0');
constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2');

// Begins at the header's size and compresses one picture.
class InputPicture : public testing::Test {
 protected:
  void SetUp() override { id_ = OpenCodec(); }
  void TearDown() override {
    Send(id_, ICM_COMPRESS_END);
    CloseCodec(id_);
  }
  // The begin message goes out only while the instance has no contexts, so a second call in a test
  // codes with the contexts of the first and must keep the same width and height, the height's
  // sign aside. The result refers to the instance's own input, which the next call fills again.
  // Its planes may point into `data`, so the caller's buffer must outlive every look at the
  // samples.
  const vp6::InputPicture& Compress(const BITMAPINFOHEADER& header, const std::vector<std::uint8_t>& data) {
    // The header for the begin message is I420 whatever format is under test; only the compress
    // call carries the real one.
    BITMAPINFOHEADER begin = Header(header.biWidth, header.biHeight, kI420, 12);
    if (!Instance(id_).contexts) {
      EXPECT_EQ(Send(id_, ICM_COMPRESS_BEGIN, P(&begin), 0), 0);
    }
    CompressCall call(header, 1);
    EXPECT_EQ(call.Run(id_, data.data()), 0);
    return Instance(id_).input;
  }
  // The stride may be negative for a bottom-up picture, so the offset is worked out as a signed
  // value and can run backwards from the plane's first row.
  static int At(const std::uint8_t* plane, int stride, int row, int column) {
    return plane[static_cast<std::ptrdiff_t>(row) * stride + column];
  }
  DWORD_PTR id_ = 0;
};

// A plane's value at a stored row and column.
int Stored(int plane, int row, int column) { return (plane * 50 + row * 7 + column * 3) & 0xFF; }

// Writes three planes back to back without row padding. Plane numbers follow storage order, so
// whether plane 1 is U or V depends on the format a test declares. Plane 1, row 2, column 4 holds
// 50 + 14 + 12 = 76.
std::vector<std::uint8_t> PlanarPicture(int w, int h, int chromaColumns, int chromaRows) {
  std::vector<std::uint8_t> data;
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? h : chromaRows, columns = p == 0 ? w : chromaColumns;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) data.push_back(static_cast<std::uint8_t>(Stored(p, r, c)));
  }
  return data;
}

TEST_F(InputPicture, OddSizedI420IsPaddedToTheAlignedSize) {
  constexpr int w = 322, h = 242;
  const std::vector<std::uint8_t> data = PlanarPicture(w, h, w / 2, h / 2);
  const vp6::InputPicture& picture = Compress(Header(w, h, kI420, 12), data);
  // Both sides are rounded up to a multiple of 16: 322 to 21 * 16 and 242 to 16 * 16.
  ASSERT_EQ(picture.width, 336);
  ASSERT_EQ(picture.height, 256);
  // Positive height: the stored rows run from the bottom.
  for (int row = 0; row < 256; ++row)
    for (int column = 0; column < 336; ++column)
      ASSERT_EQ(At(picture.y, picture.lumaStride, row, column),
                Stored(0, h - 1 - std::min(row, h - 1), std::min(column, w - 1)))
          << row << "," << column;
  for (int row = 0; row < 128; ++row)
    for (int column = 0; column < 168; ++column) {
      // The stored chroma is 161 by 121. Row 0 reads stored row 120, rows 120 to 127 all read
      // stored row 0, and columns 161 to 167 repeat column 160.
      const int r = h / 2 - 1 - std::min(row, h / 2 - 1), c = std::min(column, w / 2 - 1);
      ASSERT_EQ(At(picture.u, picture.chromaStride, row, column), Stored(1, r, c)) << row << "," << column;
      ASSERT_EQ(At(picture.v, picture.chromaStride, row, column), Stored(2, r, c)) << row << "," << column;
    }
}

TEST_F(InputPicture, AlignedYv12IsUsedInPlace) {
  // Both sides are already multiples of 16, so no padding is needed and the planes can point
  // straight into the caller's buffer.
  constexpr int w = 320, h = 240;
  const std::vector<std::uint8_t> data = PlanarPicture(w, h, w / 2, h / 2);
  {
    const vp6::InputPicture& up = Compress(Header(w, h, kYV12, 12), data);
    // The top row is the last one stored, at offset 239 * 320 = 76480, and the negative stride
    // walks back towards the start of the buffer.
    EXPECT_EQ(up.y, data.data() + (h - 1) * w);
    EXPECT_EQ(up.lumaStride, -w);
    EXPECT_EQ(up.chromaStride, -w / 2);
    // U is the second chroma plane.
    EXPECT_EQ(up.u, data.data() + w * h + (w / 2) * (h / 2) + (h / 2 - 1) * (w / 2));
  }
  const vp6::InputPicture& down = Compress(Header(w, -h, kYV12, 12), data);
  EXPECT_EQ(down.y, data.data());
  EXPECT_EQ(down.lumaStride, w);
  EXPECT_EQ(down.v, data.data() + w * h);
}

TEST_F(InputPicture, Rgb32FillsTheAlphaPlane) {
  constexpr int w = 40, h = 20;
  std::vector<std::uint8_t> data(w * h * 4);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      std::uint8_t* pixel = &data[(r * w + c) * 4];
      pixel[0] = 10, pixel[1] = 20, pixel[2] = 30;
      // The largest value is 19 * 10 + 39 = 229, so no alpha value wraps in its byte.
      pixel[3] = static_cast<std::uint8_t>(r * 10 + c);
    }
  const vp6::InputPicture& picture = Compress(Header(w, h, BI_RGB, 32), data);
  ASSERT_NE(picture.alpha, nullptr);
  // The alpha plane is padded like luma, from 40 by 20 to 48 by 32, and shares its stride. Row 0
  // shows stored row 19, so it begins at 190; rows 19 to 31 show stored row 0.
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 48; ++column)
      ASSERT_EQ(At(picture.alpha, picture.lumaStride, row, column),
                (h - 1 - std::min(row, h - 1)) * 10 + std::min(column, w - 1));
  // The alpha plane of the RGB32 picture must not linger. The picture passed here is a temporary
  // that is gone after this statement, so only the alpha pointer is checked, not any samples.
  const vp6::InputPicture& yuv = Compress(Header(w, h, kI420, 12), PlanarPicture(w, h, w / 2, h / 2));
  EXPECT_EQ(yuv.alpha, nullptr);
}

TEST_F(InputPicture, Yvu9ChromaIsReplicatedTwoByTwo) {
  constexpr int w = 64, h = 48;
  // Each chroma plane is 16 by 12, a quarter of the luma size both ways, while the codec's chroma
  // is 32 by 24. Every stored sample therefore covers two by two: row 23, column 31 reads stored
  // row 11, column 15.
  const std::vector<std::uint8_t> data = PlanarPicture(w, h, w / 4, h / 4);
  const vp6::InputPicture& picture = Compress(Header(w, -h, MakeFourCC('Y', 'V', 'U', '9'), 9), data);
  for (int row = 0; row < h / 2; ++row)
    for (int column = 0; column < w / 2; ++column) {
      // The first chroma plane is V.
      ASSERT_EQ(At(picture.v, picture.chromaStride, row, column), Stored(1, row / 2, column / 2));
      ASSERT_EQ(At(picture.u, picture.chromaStride, row, column), Stored(2, row / 2, column / 2));
    }
  for (int column = 0; column < w; ++column) ASSERT_EQ(At(picture.y, picture.lumaStride, 5, column), Stored(0, 5, column));
}

TEST_F(InputPicture, KwyaCarriesAnAlphaPlaneBeforeItsPicture) {
  constexpr int w = 32, h = 32;
  // The 20 bits per pixel are 8 of alpha and 12 of YV12. The alpha plane takes the first 32 * 32 =
  // 1024 bytes, and the luma is then used in place right behind it.
  std::vector<std::uint8_t> data(w * h, 77);
  const std::vector<std::uint8_t> yv12 = PlanarPicture(w, h, w / 2, h / 2);
  data.insert(data.end(), yv12.begin(), yv12.end());
  const vp6::InputPicture& picture = Compress(Header(w, -h, MakeFourCC('K', 'W', 'Y', 'A'), 20), data);
  ASSERT_NE(picture.alpha, nullptr);
  EXPECT_EQ(picture.alpha[0], 77);
  EXPECT_EQ(picture.y, data.data() + w * h);
}

// The same picture stored bottom-up with a positive height and top-down with a negative height
// gives the same input picture.
TEST_F(InputPicture, RowOrderFollowsTheHeightSign) {
  constexpr int w = 48, h = 36;
  const struct {
    const char* name;
    FOURCC compression;
    int bits, bytesPerPixel;
  } cases[] = {{"YUY2", MakeFourCC('Y', 'U', 'Y', '2'), 16, 2},
               {"UYVY", MakeFourCC('U', 'Y', 'V', 'Y'), 16, 2},
               {"YVYU", MakeFourCC('Y', 'V', 'Y', 'U'), 16, 2},
               {"RGB24", BI_RGB, 24, 3},
               {"RGB32", BI_RGB, 32, 4}};
  for (const auto& c : cases) {
    // Rows are rounded up to whole 32-bit words. For RGB24, (24 * 48 + 31) / 32 * 4 = 144 bytes,
    // which is exactly 48 pixels, so no padding arises at this width.
    const int rowBytes = (c.bits * w + 31) / 32 * 4;
    std::vector<std::uint8_t> down(static_cast<std::size_t>(rowBytes) * h), up(down.size());
    for (int r = 0; r < h; ++r)
      for (int b = 0; b < rowBytes; ++b) {
        down[r * rowBytes + b] = static_cast<std::uint8_t>(Stored(0, r, b));
        up[(h - 1 - r) * rowBytes + b] = down[r * rowBytes + b];
      }
    // The samples are copied out after each call because both references name the same input
    // picture, which the second call overwrites.
    std::vector<std::uint8_t> first, second;
    const vp6::InputPicture& a = Compress(Header(w, -h, c.compression, c.bits), down);
    for (int row = 0; row < 48; ++row)
      for (int column = 0; column < 48; ++column) first.push_back(At(a.y, a.lumaStride, row, column));
    const vp6::InputPicture& b = Compress(Header(w, h, c.compression, c.bits), up);
    for (int row = 0; row < 48; ++row)
      for (int column = 0; column < 48; ++column) second.push_back(At(b.y, b.lumaStride, row, column));
    EXPECT_EQ(first, second) << c.name;
    // The height of 36 is padded to 48, so row 47 must start with the same sample as row 35.
    EXPECT_EQ(first[47 * 48], first[35 * 48]) << c.name << ": rows below the picture repeat its last row";
  }
}

TEST_F(InputPicture, Nv12IsNotConverted) {
  constexpr int w = 32, h = 32;
  const std::vector<std::uint8_t> data = PlanarPicture(w, h, w / 2, h / 2);
  const std::uint8_t* before = Compress(Header(w, h, kI420, 12), data).y;
  // A copy is kept because the second call may change the input picture. Its first sample is 31 *
  // 7 = 217, so a conversion of `other`, which is filled with 3, would show. The call itself must
  // still succeed, which Compress checks.
  const std::vector<std::uint8_t> first(before, before + w);
  std::vector<std::uint8_t> other(data.size(), 3);
  const vp6::InputPicture& after = Compress(Header(w, h, MakeFourCC('N', 'V', '1', '2'), 12), other);
  EXPECT_EQ(std::vector<std::uint8_t>(after.y, after.y + w), first) << "coded from the previous picture";
}

}  // namespace
}  // namespace vp6::test
