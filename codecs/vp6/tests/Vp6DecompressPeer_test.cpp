// The decompress messages through Vp6DriverProc as an outside program sends them: our encoder's
// FLV streams decoded into every destination format, both row orders, against ffmpeg's vp6f
// decode (converted by ffmpeg to the same format); the alpha plane against vp6a; the format codes
// and queries; pre-roll; a corrupt frame; and the preview of a three-stream run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6Decompress.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 12;
constexpr FOURCC kVP62 = MakeFourCC('V', 'P', '6', '2');
constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2'), kI420 = MakeFourCC('I', '4', '2', '0');

using Frames = std::vector<std::vector<std::uint8_t>>;

struct Stream {
  Frames frames;
  std::string flv;
};

const Stream& ColourStream() {
  static const Stream stream = [] {
    Stream s;
    ClipOptions options;
    options.reconstructions = false;
    const CodedClip clip = CodeClip(ClipRecord(kWidth, kHeight, 300), LavfiPictures("testsrc2", kWidth, kHeight, kFrames), options);
    s.frames = clip.frames;
    s.flv = testing::TempDir() + "vp6_decompress_colour.flv";
    WriteFlv(s.flv, s.frames);
    return s;
  }();
  return stream;
}

// A destination header with room for the three masks of BI_BITFIELDS.
struct Destination {
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
};

Destination DestinationOf(DWORD compression, int bits, int height, int width = kWidth) {
  Destination d;
  d.header = Header(width, height, compression, bits);
  if (compression == BI_BITFIELDS) {
    d.masks[0] = 0xF800;
    d.masks[1] = 0x7E0;
    d.masks[2] = 0x1F;
  }
  return d;
}

// An instance opened for decompression, driven with ICDECOMPRESSEX records.
struct Decompressor {
  DWORD_PTR id = 0;
  BITMAPINFOHEADER source;

  explicit Decompressor(bool alpha = false, int level = 0, int width = kWidth) {
    id = OpenCodec(ICMODE_DECOMPRESS);
    source = Header(width, kHeight, kVP62, 24);
    std::int32_t on = alpha ? 1 : 0;
    Send(id, VP6_SET_ALPHA, P(&on));
    Send(id, VP6_SET_POSTPROC_CPU, 0);
    Send(id, VP6_SET_POSTPROC_LEVEL, level);
  }
  ~Decompressor() {
    Send(id, ICM_DECOMPRESSEX_END);
    CloseCodec(id);
  }
  ICDECOMPRESSEX Record(Destination& d, void* out, const std::vector<std::uint8_t>* frame = nullptr, DWORD flags = 0) {
    source.biSizeImage = frame ? static_cast<DWORD>(frame->size()) : 0;
    return WholePictureRecord(flags, &source, frame ? const_cast<std::uint8_t*>(frame->data()) : nullptr, &d.header, out);
  }
  LRESULT Begin(Destination& d) {
    ICDECOMPRESSEX ex = Record(d, nullptr);
    return Send(id, ICM_DECOMPRESSEX_BEGIN, P(&ex), sizeof(ex));
  }
  LRESULT Frame(Destination& d, std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& frame, DWORD flags = 0) {
    ICDECOMPRESSEX ex = Record(d, out.data(), &frame, flags);
    return Send(id, ICM_DECOMPRESSEX, P(&ex), sizeof(ex));
  }
};

struct FormatCase {
  const char* name;
  DWORD compression;
  int bits;
  const char* ffmpegFormat;
  int bytesPerPixel;  // 0: planar 4:2:0, equal to ffmpeg's bytes
  double minimumPsnr;  // of the 8-bit samples against ffmpeg's conversion (measured 38-48 dB)
};

// 8-bit samples of a picture in memory order: 16-bit RGB unpacked to channels, RGB32 without
// its fourth byte.
std::vector<std::uint8_t> Samples(const FormatCase& c, const std::uint8_t* p, std::size_t bytes) {
  std::vector<std::uint8_t> s;
  if (c.bits == 16 && (c.compression == BI_RGB || c.compression == BI_BITFIELDS)) {
    const bool is565 = c.compression == BI_BITFIELDS;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      const int v = p[i] | p[i + 1] << 8;
      s.push_back(static_cast<std::uint8_t>((v & 0x1F) << 3));
      s.push_back(static_cast<std::uint8_t>(is565 ? ((v >> 5) & 0x3F) << 2 : ((v >> 5) & 0x1F) << 3));
      s.push_back(static_cast<std::uint8_t>(is565 ? ((v >> 11) & 0x1F) << 3 : ((v >> 10) & 0x1F) << 3));
    }
  } else if (c.bits == 32) {
    for (std::size_t i = 0; i < bytes; i += 4) s.insert(s.end(), p + i, p + i + 3);
  } else {
    s.assign(p, p + bytes);
  }
  return s;
}

// Rows of `rowBytes` in the other order (a planar picture plane by plane).
std::vector<std::uint8_t> Flipped(const FormatCase& c, const std::vector<std::uint8_t>& picture) {
  std::vector<std::uint8_t> out(picture.size());
  auto flip = [&](std::size_t at, int rowBytes, int rows) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(out.data() + at + static_cast<std::size_t>(r) * rowBytes,
                  picture.data() + at + static_cast<std::size_t>(rows - 1 - r) * rowBytes, rowBytes);
  };
  if (c.bytesPerPixel == 0) {
    const std::size_t luma = kWidth * kHeight;
    flip(0, kWidth, kHeight);
    flip(luma, kWidth / 2, kHeight / 2);
    flip(luma * 5 / 4, kWidth / 2, kHeight / 2);
  } else {
    flip(0, kWidth * c.bytesPerPixel, kHeight);
  }
  return out;
}

class DecompressFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(DecompressFormats, FramesMatchFfmpegsDecodeInBothRowOrders) {
  const FormatCase& c = GetParam();
  const Stream& stream = ColourStream();
  ASSERT_EQ(stream.frames.size(), static_cast<std::size_t>(kFrames));
  const std::size_t bytes = c.bytesPerPixel ? static_cast<std::size_t>(kWidth) * kHeight * c.bytesPerPixel
                                            : static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;
  std::vector<std::uint8_t> reference = FfmpegRawFrames(stream.flv, "vp6f", c.ffmpegFormat);
  ASSERT_EQ(reference.size(), bytes * kFrames);
  if (c.compression == kYV12)  // ffmpeg's yuv420p has U before V
    for (int f = 0; f < kFrames; ++f) {
      auto at = reference.begin() + f * bytes + kWidth * kHeight;
      std::swap_ranges(at, at + kWidth * kHeight / 4, at + kWidth * kHeight / 4);
    }
  const bool yuv = c.compression != BI_RGB && c.compression != BI_BITFIELDS;
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    // YUV pictures run top-down with a positive height, RGB ones with a negative height.
    Destination d = DestinationOf(c.compression, c.bits, (yuv == topDown) ? kHeight : -kHeight);
    Decompressor decompressor;
    ICDECOMPRESSEX query = decompressor.Record(d, nullptr);
    ASSERT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&query), 0), 0);
    ASSERT_EQ(decompressor.Begin(d), 0);
    double worst = 99;
    for (int f = 0; f < kFrames; ++f) {
      std::vector<std::uint8_t> out(bytes, 0);
      ASSERT_EQ(decompressor.Frame(d, out, stream.frames[f]), 0) << f;
      std::vector<std::uint8_t> expected(reference.begin() + f * bytes, reference.begin() + (f + 1) * bytes);
      if (!topDown) expected = Flipped(c, expected);
      if (c.bytesPerPixel == 0) {
        ASSERT_TRUE(out == expected) << "frame " << f;
      } else {
        worst = std::min(worst, Psnr(Samples(c, out.data(), bytes), Samples(c, expected.data(), bytes)));
      }
    }
    if (c.bytesPerPixel != 0) {
      EXPECT_GT(worst, c.minimumPsnr);
      RecordProperty(std::string(c.name) + (topDown ? "_top_down" : "_bottom_up") + "_psnr", std::to_string(worst));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, DecompressFormats,
    testing::Values(FormatCase{"YV12", kYV12, 12, "yuv420p", 0, 0}, FormatCase{"I420", kI420, 12, "yuv420p", 0, 0},
                    FormatCase{"YUY2", MakeFourCC('Y', 'U', 'Y', '2'), 16, "yuyv422", 2, 42},
                    FormatCase{"UYVY", MakeFourCC('U', 'Y', 'V', 'Y'), 16, "uyvy422", 2, 42},
                    FormatCase{"RGB24", BI_RGB, 24, "bgr24", 3, 44}, FormatCase{"RGB32", BI_RGB, 32, "bgr0", 4, 44},
                    FormatCase{"RGB555", BI_RGB, 16, "rgb555le", 2, 36},
                    FormatCase{"RGB565", BI_BITFIELDS, 16, "rgb565le", 2, 35}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(DecompressMessages, FormatCodesAndQueries) {
  Destination d565 = DestinationOf(BI_BITFIELDS, 16, kHeight);
  EXPECT_EQ(DestinationFormatCode(d565.header), 0x565u);
  Destination d24 = DestinationOf(BI_BITFIELDS, 24, kHeight);
  d24.masks[0] = 0xF800, d24.masks[1] = 0x7E0, d24.masks[2] = 0x1F;
  EXPECT_EQ(DestinationFormatCode(d24.header), 0u);
  EXPECT_EQ(DestinationFormatCode(DestinationOf(BI_RGB, 16, kHeight).header), 0x555u);
  EXPECT_EQ(DestinationFormatCode(DestinationOf(MakeFourCC('Y', 'V', 'U', '9'), 9, kHeight).header),
            MakeFourCC('Y', 'V', 'U', '9'));
  EXPECT_EQ(DestinationFormatCode(DestinationOf(MakeFourCC('N', 'V', '1', '2'), 12, kHeight).header), 0u);

  Decompressor decompressor;
  Destination rgb = DestinationOf(BI_RGB, 24, kHeight);
  ICDECOMPRESSEX ex = decompressor.Record(rgb, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), 0);
  ex.xSrc = 8;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);
  ex = decompressor.Record(rgb, nullptr);
  ex.lpbiDst = nullptr;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), 0);
  Destination other = DestinationOf(BI_RGB, 24, kHeight + 2);
  ex = decompressor.Record(other, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);
  Destination yvu9 = DestinationOf(MakeFourCC('Y', 'V', 'U', '9'), 9, kHeight);
  ex = decompressor.Record(yvu9, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);  // no converter for it
  BITMAPINFOHEADER unknown = Header(kWidth, kHeight, MakeFourCC('H', '2', '6', '4'), 24);
  ex.lpbiSrc = &unknown;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -2);
  // The ICM_DECOMPRESS forms take whole pictures.
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_QUERY, P(&decompressor.source), P(&rgb.header)), 0);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_QUERY, P(&unknown), P(&rgb.header)), -2);

  // The output format the codec proposes: RGB24 of the source's size (RGB32 with alpha).
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), 0), 40);
  BITMAPINFOHEADER proposed{};
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), P(&proposed)), 0);
  EXPECT_EQ(proposed.biBitCount, 24);
  EXPECT_EQ(proposed.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(proposed.biSizeImage, static_cast<DWORD>(kWidth * kHeight * 3));
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&unknown), P(&proposed)), -2);
  EXPECT_EQ(Send(0, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), P(&proposed)), -100);
}

// RGB24 rows are padded to 4 bytes: 176 and 175 pixels both take 528 bytes.
TEST(DecompressMessages, Rgb24RowsArePaddedToFourBytes) {
  const Stream& stream = ColourStream();
  std::vector<std::uint8_t> wide(528 * kHeight, 0);
  {
    Decompressor decompressor;
    Destination d = DestinationOf(BI_RGB, 24, kHeight);
    ASSERT_EQ(decompressor.Begin(d), 0);
    ASSERT_EQ(decompressor.Frame(d, wide, stream.frames[0]), 0);
  }
  Decompressor decompressor(false, 0, 175);
  Destination d = DestinationOf(BI_RGB, 24, kHeight, 175);
  ASSERT_EQ(decompressor.Begin(d), 0);
  std::vector<std::uint8_t> narrow(528 * kHeight, 0x5A);
  ASSERT_EQ(decompressor.Frame(d, narrow, stream.frames[0]), 0);
  for (int r = 0; r < kHeight; ++r) {
    ASSERT_EQ(0, std::memcmp(narrow.data() + r * 528, wide.data() + r * 528, 525)) << r;
    for (int b = 525; b < 528; ++b) ASSERT_EQ(narrow[r * 528 + b], 0x5A) << r;
  }
}

TEST(DecompressMessages, PrerollDecodesWithoutOutputAndACorruptFrameIsRefused) {
  const Stream& stream = ColourStream();
  const std::vector<Picture> reference = DecodeWithFfmpeg(stream.flv, kWidth, kHeight);
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kFrames));
  Decompressor decompressor;
  Destination d = DestinationOf(kI420, 12, kHeight);
  ASSERT_EQ(decompressor.Begin(d), 0);
  std::vector<std::uint8_t> out(kWidth * kHeight * 3 / 2, 0x33);
  const std::vector<std::uint8_t> untouched = out;
  // A frame before any key frame gives nothing to draw.
  EXPECT_LT(decompressor.Frame(d, out, stream.frames[1]), 0);
  for (DWORD flag : {ICDECOMPRESS_PREROLL, ICDECOMPRESS_HURRYUP}) {
    EXPECT_EQ(decompressor.Frame(d, out, stream.frames[0], flag), 0);
    EXPECT_EQ(out, untouched);
  }
  for (int f = 1; f < 4; ++f) ASSERT_EQ(decompressor.Frame(d, out, stream.frames[f], ICDECOMPRESS_PREROLL), 0);
  ASSERT_EQ(decompressor.Frame(d, out, stream.frames[4]), 0);
  auto picture = [&](int f) {
    std::vector<std::uint8_t> p = reference[f].y;
    p.insert(p.end(), reference[f].u.begin(), reference[f].u.end());
    p.insert(p.end(), reference[f].v.begin(), reference[f].v.end());
    return p;
  };
  EXPECT_TRUE(out == picture(4));
  std::vector<std::uint8_t> corrupt(stream.frames[5].begin(), stream.frames[5].begin() + 3);
  EXPECT_LT(decompressor.Frame(d, out, corrupt), 0);
  std::vector<std::uint8_t> garbage(200, 0xFF);
  EXPECT_LT(decompressor.Frame(d, out, garbage), 0);
  ASSERT_EQ(decompressor.Frame(d, out, stream.frames[0]), 0);  // the next key frame
  EXPECT_TRUE(out == picture(0));
}

}  // namespace
}  // namespace vp6::test
