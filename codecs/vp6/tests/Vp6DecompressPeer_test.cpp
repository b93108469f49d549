// The decompress messages through Vp6DriverProc as an outside program sends them: our encoder's
// FLV streams decoded into every destination format, both row orders, against ffmpeg's vp6f
// decode (converted by ffmpeg to the same format); the alpha plane against vp6a; the format codes
// and queries; pre-roll; a corrupt frame; and the preview of a three-stream run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6Decoder.h"
#include "codecs/vp6/Vp6Decompress.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// One luma plane is 25344 bytes and a 4:2:0 picture 38016. A row of 176 three-byte pixels takes
// 528 bytes, already a multiple of four, so sizes computed without padding hold in the format
// tests.
constexpr int kWidth = 176, kHeight = 144, kFrames = 12;
constexpr FOURCC kVP62 = MakeFourCC('V', 'P', '6', '2');
constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2'), kI420 = MakeFourCC('I', '4', '2', '0');

using Frames = std::vector<std::vector<std::uint8_t>>;

// The same coded frames twice: in memory for our decoder and as the path of an FLV file for
// ffmpeg, so both decode identical bytes.
struct Stream {
  Frames frames;
  std::string flv;
};

// The clip is coded once, on the first call, and later callers share the same object by const
// reference. Tests index into `frames`, so a change to the clip's length or first key frame
// affects several of them.
const Stream& ColourStream() {
  static const Stream stream = [] {
    Stream s;
    ClipOptions options;
    // The comparisons built on this stream take ffmpeg's decode as their reference, so the
    // encoder's reconstructions are not needed.
    options.reconstructions = false;
    const CodedClip clip = CodeClip(ClipRecord(kWidth, kHeight, 300), LavfiPictures("testsrc2", kWidth, kHeight, kFrames), options);
    s.frames = clip.frames;
    s.flv = TestFilePath("vp6_decompress_colour.flv");
    WriteFlv(s.flv, s.frames);
    return s;
  }();
  return stream;
}

// A destination header with room for the three masks of BI_BITFIELDS.
struct Destination {
  // The masks must stay directly behind the 40-byte header: callers pass the header's address, and
  // for BI_BITFIELDS the three masks are read from the bytes that follow it.
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
};

Destination DestinationOf(DWORD compression, int bits, int height, int width = kWidth) {
  Destination d;
  d.header = Header(width, height, compression, bits);
  if (compression == BI_BITFIELDS) {
    // Red, green and blue in that order: five, six and five bits, which together fill the 16-bit
    // pixel.
    d.masks[0] = 0xF800;
    d.masks[1] = 0x7E0;
    d.masks[2] = 0x1F;
  }
  return d;
}

// An instance opened for decompression, driven with ICDECOMPRESSEX records.
struct Decompressor {
  DWORD_PTR id = 0;
  // Records point at this header rather than holding a copy, so it has to live as long as they are
  // used.
  BITMAPINFOHEADER source;

  // Settings go in before Begin. Level 0 is the default because the planar output has to equal
  // ffmpeg's decode byte for byte, which post-processing of the picture would spoil.
  explicit Decompressor(bool alpha = false, int level = 0, int width = kWidth, int height = kHeight) {
    id = OpenCodec(ICMODE_DECOMPRESS);
    source = Header(width, height, kVP62, 24);
    std::int32_t on = alpha ? 1 : 0;
    // Alpha is passed as the address of a 32-bit value, while the two post-processing settings
    // pass the number itself in the parameter.
    Send(id, VP6_SET_ALPHA, P(&on));
    Send(id, VP6_SET_POSTPROC_CPU, 0);
    Send(id, VP6_SET_POSTPROC_LEVEL, level);
  }
  // Runs on an early return from a failed ASSERT too, so a failing test still ends decompression
  // before closing its instance. A copy of this object would close the same id a second time, so
  // keep one owner.
  ~Decompressor() {
    Send(id, ICM_DECOMPRESSEX_END);
    CloseCodec(id);
  }
  // The record holds pointers to `source`, the destination header, the frame and the output, so
  // those must outlive the Send. Without a frame the data pointer is null and the size 0, the form
  // used for queries and Begin. Each call rewrites source.biSizeImage, which earlier records see
  // as well.
  ICDECOMPRESSEX Record(Destination& d, void* out, const std::vector<std::uint8_t>* frame = nullptr, DWORD flags = 0) {
    source.biSizeImage = frame ? static_cast<DWORD>(frame->size()) : 0;
    return WholePictureRecord(flags, &source, frame ? const_cast<std::uint8_t*>(frame->data()) : nullptr, &d.header, out);
  }
  LRESULT Begin(Destination& d) {
    ICDECOMPRESSEX ex = Record(d, nullptr);
    return Send(id, ICM_DECOMPRESSEX_BEGIN, P(&ex), sizeof(ex));
  }
  // `out` must already have the size of the whole destination picture, since only its address is
  // passed on. The result is the codec's own: 0 for success, negative for a refused frame.
  LRESULT Frame(Destination& d, std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& frame, DWORD flags = 0) {
    ICDECOMPRESSEX ex = Record(d, out.data(), &frame, flags);
    return Send(id, ICM_DECOMPRESSEX, P(&ex), sizeof(ex));
  }
};

// bytesPerPixel also selects the comparison: 0 demands equal bytes, other values compare the
// samples by PSNR against minimumPsnr. The planar cases therefore leave that limit at 0.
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
  // YUY2 and UYVY have 16 bits per pixel too, so the compression has to be tested as well;
  // otherwise their bytes would be unpacked as RGB channels.
  if (c.bits == 16 && (c.compression == BI_RGB || c.compression == BI_BITFIELDS)) {
    const bool is565 = c.compression == BI_BITFIELDS;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      // Pixels are little-endian. In 565 the bytes 0x1F 0xF8 give 0xF81F, which unpacks to blue
      // 248, green 0 and red 248.
      const int v = p[i] | p[i + 1] << 8;
      s.push_back(static_cast<std::uint8_t>((v & 0x1F) << 3));
      // Green has six bits in 565 and five in 555, hence the shifts by 2 and by 3 that bring both
      // to an 8-bit scale. The low bits stay zero in both compared pictures, so they add no
      // difference.
      s.push_back(static_cast<std::uint8_t>(is565 ? ((v >> 5) & 0x3F) << 2 : ((v >> 5) & 0x1F) << 3));
      s.push_back(static_cast<std::uint8_t>(is565 ? ((v >> 11) & 0x1F) << 3 : ((v >> 10) & 0x1F) << 3));
    }
  } else if (c.bits == 32) {
    // The fourth byte is filler in ffmpeg's bgr0 and carries no colour, so counting it would
    // distort the PSNR.
    for (std::size_t i = 0; i < bytes; i += 4) s.insert(s.end(), p + i, p + i + 3);
  } else {
    s.assign(p, p + bytes);
  }
  return s;
}

// Rows of `rowBytes` in the other order (a planar picture plane by plane).
std::vector<std::uint8_t> Flipped(const FormatCase& c, const std::vector<std::uint8_t>& picture) {
  std::vector<std::uint8_t> out(picture.size());
  // `at` is the byte offset of a plane and `rows` its height; output row 0 is taken from input row
  // rows - 1.
  auto flip = [&](std::size_t at, int rowBytes, int rows) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(out.data() + at + static_cast<std::size_t>(r) * rowBytes,
                  picture.data() + at + static_cast<std::size_t>(rows - 1 - r) * rowBytes, rowBytes);
  };
  if (c.bytesPerPixel == 0) {
    // With 25344 luma bytes the chroma planes start at 25344 and 31680, each 88 by 72. Turning the
    // buffer over as one block would exchange the planes as well as the rows.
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

// ffmpeg decodes the whole FLV once into one long buffer, and frame f of it is compared with our
// output for the same coded frame. Both row orders are checked against that one reference, turned
// over for bottom-up.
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
      // `at` is the start of the first chroma plane of frame f; the 6336 bytes there change places
      // with the 6336 that follow.
      auto at = reference.begin() + f * bytes + kWidth * kHeight;
      std::swap_ranges(at, at + kWidth * kHeight / 4, at + kWidth * kHeight / 4);
    }
  const bool yuv = c.compression != BI_RGB && c.compression != BI_BITFIELDS;
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    // YUV pictures run top-down with a positive height, RGB ones with a negative height.
    Destination d = DestinationOf(c.compression, c.bits, (yuv == topDown) ? kHeight : -kHeight);
    // A new instance for each row order, so that decoding starts again at the key frame without
    // state from the previous pass.
    Decompressor decompressor;
    ICDECOMPRESSEX query = decompressor.Record(d, nullptr);
    ASSERT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&query), 0), 0);
    ASSERT_EQ(decompressor.Begin(d), 0);
    // Keeps the lowest PSNR of the run, so one bad frame cannot hide behind good ones as it would
    // in an average.
    double worst = 99;
    for (int f = 0; f < kFrames; ++f) {
      // A fresh zeroed buffer per frame: rows the decoder failed to write would show as black
      // instead of passing with the previous picture's content.
      std::vector<std::uint8_t> out(bytes, 0);
      // Frames have to go in stream order, because inter frames are predicted from the pictures
      // decoded before them.
      ASSERT_EQ(decompressor.Frame(d, out, stream.frames[f]), 0) << f;
      std::vector<std::uint8_t> expected(reference.begin() + f * bytes, reference.begin() + (f + 1) * bytes);
      if (!topDown) expected = Flipped(c, expected);
      if (c.bytesPerPixel == 0) {
        // Compared inside ASSERT_TRUE, so a failure reports the frame number and not two dumps of
        // 38016 bytes.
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

// The ffmpeg names give byte order in memory, which is why BI_RGB pairs with bgr24 and bgr0. The
// 16-bit RGB limits are lower because one step of a five-bit channel is already a difference of 8
// in the unpacked samples.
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
  // The same masks that made a 16-bit header 0x565 give no code at 24 bits, so the bit count takes
  // part in the decision.
  d24.masks[0] = 0xF800, d24.masks[1] = 0x7E0, d24.masks[2] = 0x1F;
  EXPECT_EQ(DestinationFormatCode(d24.header), 0u);
  // 16-bit BI_RGB carries no masks and means five bits per channel.
  EXPECT_EQ(DestinationFormatCode(DestinationOf(BI_RGB, 16, kHeight).header), 0x555u);
  // A code only tells that the format is recognised. The query further down still refuses YVU9 as
  // a destination.
  EXPECT_EQ(DestinationFormatCode(DestinationOf(MakeFourCC('Y', 'V', 'U', '9'), 9, kHeight).header),
            MakeFourCC('Y', 'V', 'U', '9'));
  EXPECT_EQ(DestinationFormatCode(DestinationOf(MakeFourCC('N', 'V', '1', '2'), 12, kHeight).header), 0u);

  Decompressor decompressor;
  Destination rgb = DestinationOf(BI_RGB, 24, kHeight);
  ICDECOMPRESSEX ex = decompressor.Record(rgb, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), 0);
  // The source rectangle no longer starts at the picture's edge, and the query accepts whole
  // pictures only.
  ex.xSrc = 8;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);
  // Rebuilds the record, which also clears the xSrc of the step before.
  ex = decompressor.Record(rgb, nullptr);
  // Without a destination the query asks only whether the source can be decoded.
  ex.lpbiDst = nullptr;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), 0);
  // 146 rows against the source's 144: the destination has to have the source's height.
  Destination other = DestinationOf(BI_RGB, 24, kHeight + 2);
  ex = decompressor.Record(other, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);
  Destination yvu9 = DestinationOf(MakeFourCC('Y', 'V', 'U', '9'), 9, kHeight);
  ex = decompressor.Record(yvu9, nullptr);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -6);  // no converter for it
  // The destination is still the refused YVU9, yet the answer is -2 and not -6, so the source
  // codec is judged before the destination format.
  BITMAPINFOHEADER unknown = Header(kWidth, kHeight, MakeFourCC('H', '2', '6', '4'), 24);
  ex.lpbiSrc = &unknown;
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESSEX_QUERY, P(&ex)), -2);
  // The ICM_DECOMPRESS forms take whole pictures.
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_QUERY, P(&decompressor.source), P(&rgb.header)), 0);
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_QUERY, P(&unknown), P(&rgb.header)), -2);

  // The output format the codec proposes: RGB24 of the source's size (RGB32 with alpha).
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), 0), 40);
  // The call above passed no buffer and was answered with 40, the size of a BITMAPINFOHEADER; this
  // one passes the header and gets it filled.
  BITMAPINFOHEADER proposed{};
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), P(&proposed)), 0);
  EXPECT_EQ(proposed.biBitCount, 24);
  EXPECT_EQ(proposed.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(proposed.biSizeImage, static_cast<DWORD>(kWidth * kHeight * 3));
  EXPECT_EQ(Send(decompressor.id, ICM_DECOMPRESS_GET_FORMAT, P(&unknown), P(&proposed)), -2);
  // Id 0 names no open instance, so even a valid source header is answered with -100.
  EXPECT_EQ(Send(0, ICM_DECOMPRESS_GET_FORMAT, P(&decompressor.source), P(&proposed)), -100);

  // The registered decoder's output formats: every candidate has a converter here.
  std::uint32_t size = 0;
  // With no array the call only reports the space it needs: 36 bytes for eight format codes and a
  // closing 0.
  EXPECT_EQ(Vp6OutputFormats(nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 4u * 9);
  std::uint32_t codes[9] = {};
  // 32 bytes, one entry short of the full list, is refused with -10.
  std::uint32_t small = size - 4;
  EXPECT_EQ(Vp6OutputFormats(nullptr, codes, &small), -10);
  EXPECT_EQ(Vp6OutputFormats(nullptr, codes, &size), 0);
  const std::uint32_t expected[9] = {kYV12, kI420, MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('U', 'Y', 'V', 'Y'),
                                     0x8888, 0x888, 0x555, 0x565, 0};
  EXPECT_TRUE(std::equal(codes, codes + 9, expected));
  DecoderHandle* handle = nullptr;
  ASSERT_EQ(DecoderCreate(&handle, MakeFourCC('v', 'p', '6', '1'), kDecoderInterfaceVersion), 0);
  // The decoder interface refuses YVU9 as the driver query did, but with its own code, -7.
  EXPECT_EQ(DecoderSetOutputFormat(handle, static_cast<std::int32_t>(MakeFourCC('Y', 'V', 'U', '9'))), -7);
  EXPECT_EQ(DecoderSetOutputFormat(handle, 0x565), 0);
  EXPECT_EQ(DecoderDecode(handle, nullptr, 0), -2);  // not initialised
  const StreamDescription description{MakeFourCC('V', 'P', '6', '1'), 0, 144, 24};
  EXPECT_EQ(DecoderInit(handle, nullptr, &description), -11);
  // Destroy also has to succeed on a handle whose Init was refused.
  EXPECT_EQ(DecoderDestroy(handle), 0);
}

// RGB24 rows are padded to 4 bytes: 176 and 175 pixels both take 528 bytes.
TEST(DecompressMessages, Rgb24RowsArePaddedToFourBytes) {
  const Stream& stream = ColourStream();
  std::vector<std::uint8_t> wide(528 * kHeight, 0);
  {
    // The inner scope closes this instance before the second one is opened.
    Decompressor decompressor;
    Destination d = DestinationOf(BI_RGB, 24, kHeight);
    ASSERT_EQ(decompressor.Begin(d), 0);
    ASSERT_EQ(decompressor.Frame(d, wide, stream.frames[0]), 0);
  }
  // The same coded frame goes to an instance whose headers say 175 pixels, so the last column is
  // cut off. 175 * 3 is 525 bytes, rounded up to a row of 528.
  Decompressor decompressor(false, 0, 175);
  Destination d = DestinationOf(BI_RGB, 24, kHeight, 175);
  ASSERT_EQ(decompressor.Begin(d), 0);
  // The fill value makes writes into the padding visible: bytes 525 to 527 of each row must still
  // hold 0x5A afterwards.
  std::vector<std::uint8_t> narrow(528 * kHeight, 0x5A);
  ASSERT_EQ(decompressor.Frame(d, narrow, stream.frames[0]), 0);
  // Both pictures are bottom-up, so equal row numbers hold the same picture row and need no
  // turning over.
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
  // A filled buffer and its copy show whether a pre-rolled frame wrote anything at all.
  std::vector<std::uint8_t> out(kWidth * kHeight * 3 / 2, 0x33);
  const std::vector<std::uint8_t> untouched = out;
  // A frame before any key frame gives nothing to draw.
  EXPECT_LT(decompressor.Frame(d, out, stream.frames[1]), 0);
  // The key frame is sent once with each flag. Repeating it does no harm, since a key frame does
  // not depend on earlier pictures, and frame 1 can follow it directly.
  for (DWORD flag : {ICDECOMPRESS_PREROLL, ICDECOMPRESS_HURRYUP}) {
    EXPECT_EQ(decompressor.Frame(d, out, stream.frames[0], flag), 0);
    EXPECT_EQ(out, untouched);
  }
  // These frames give no output but must still be decoded in full: frame 4 is predicted from them
  // and would not match ffmpeg's picture if one were skipped.
  for (int f = 1; f < 4; ++f) ASSERT_EQ(decompressor.Frame(d, out, stream.frames[f], ICDECOMPRESS_PREROLL), 0);
  ASSERT_EQ(decompressor.Frame(d, out, stream.frames[4]), 0);
  // Joins the planes as Y, U, V, the I420 order of the destination. Its positive height means top
  // row first, as in ffmpeg's picture.
  auto picture = [&](int f) {
    std::vector<std::uint8_t> p = reference[f].y;
    p.insert(p.end(), reference[f].u.begin(), reference[f].u.end());
    p.insert(p.end(), reference[f].v.begin(), reference[f].v.end());
    return p;
  };
  EXPECT_TRUE(out == picture(4));
  // The first three bytes of a real frame: the start is plausible but the data ends at once.
  std::vector<std::uint8_t> corrupt(stream.frames[5].begin(), stream.frames[5].begin() + 3);
  EXPECT_LT(decompressor.Frame(d, out, corrupt), 0);
  std::vector<std::uint8_t> garbage(200, 0xFF);
  EXPECT_LT(decompressor.Frame(d, out, garbage), 0);
  ASSERT_EQ(decompressor.Frame(d, out, stream.frames[0]), 0);  // the next key frame
  EXPECT_TRUE(out == picture(0));
}

// Our encoder's stream with alpha: each frame is the colour frame's 3-byte size, the colour frame
// and the alpha frame (FLV codec id 5).
Frames AlphaFrames(int frames) {
  // On failure the result is empty or shorter than asked, so callers have to check the number of
  // frames before indexing.
  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight);
  std::int32_t on = 1;
  Frames coded;
  // Alpha must be switched on before ICM_COMPRESS_BEGIN. SetState answers 4400 when it accepts
  // this record.
  if (SetState(id, record) != 4400 || Send(id, VP6_SET_ALPHA, P(&on)) != 0) return coded;
  // The negative height marks the picture as top row first, so row r below is display row r.
  const BITMAPINFOHEADER input = Header(kWidth, -kHeight, BI_RGB, 32);
  if (Send(id, ICM_COMPRESS_BEGIN, P(&input), 0) != 0) return coded;
  CompressCall call(input, 1);
  std::vector<std::uint8_t> picture(kWidth * kHeight * 4);
  for (int f = 0; f < frames; ++f) {
    for (int r = 0; r < kHeight; ++r)
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = &picture[(r * kWidth + x) * 4];
        p[0] = static_cast<std::uint8_t>(x + 4 * f);
        p[1] = static_cast<std::uint8_t>(r + x / 2);
        p[2] = static_cast<std::uint8_t>(200 - r);
        // A diagonal ramp that moves by 3 per frame and wraps at 256: x 175, r 143 in frame 5
        // gives 333, stored as 77.
        p[3] = static_cast<std::uint8_t>(x + r + 3 * f);
      }
    if (call.Run(id, picture.data()) != 0) break;
    coded.push_back(call.Frame(0));
  }
  Send(id, ICM_COMPRESS_END);
  CloseCodec(id);
  return coded;
}

TEST(DecompressMessages, AlphaPlaneGoesIntoTheFourthByteOfRgb32) {
  constexpr int kAlphaFrames = 6;
  const Frames frames = AlphaFrames(kAlphaFrames);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kAlphaFrames));
  const std::string path = TestFilePath("vp6_decompress_alpha.flv");
  WriteFlv(path, frames, 5);
  const Frames alpha = DecodeAlphaWithFfmpeg(path, kWidth, kHeight);
  ASSERT_EQ(alpha.size(), frames.size());
  // Only the fourth byte is compared here, in both row orders. ffmpeg's alpha plane is top row
  // first, so the bottom-up pass maps display row 0 to buffer row 143.
  for (int height : {-kHeight, kHeight}) {
    SCOPED_TRACE(height);
    Decompressor decompressor(true);
    Destination d = DestinationOf(BI_RGB, 32, height);
    ASSERT_EQ(decompressor.Begin(d), 0);
    for (int f = 0; f < kAlphaFrames; ++f) {
      std::vector<std::uint8_t> out(kWidth * kHeight * 4, 0);
      ASSERT_EQ(decompressor.Frame(d, out, frames[f]), 0);
      for (int r = 0; r < kHeight; ++r) {
        const int row = height < 0 ? r : kHeight - 1 - r;  // bottom-up pictures start with the last row
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(out[(row * kWidth + x) * 4 + 3], alpha[f][r * kWidth + x]) << "frame " << f << " " << r << "," << x;
      }
    }
    // A colour size beyond the frame is refused; the stream goes on.
    std::vector<std::uint8_t> lying = frames[1];
    // The size is stored with its highest byte first, so 0xFF here claims at least 16711680 bytes
    // of colour data.
    lying[0] = 0xFF;
    std::vector<std::uint8_t> out(kWidth * kHeight * 4, 0);
    EXPECT_EQ(decompressor.Frame(d, out, lying), -100);
    // Two bytes cannot even hold the 3-byte size.
    std::vector<std::uint8_t> tiny = {0, 0};
    EXPECT_EQ(decompressor.Frame(d, out, tiny), -100);
    EXPECT_EQ(decompressor.Frame(d, out, frames[0]), 0);
  }
}

// The preview after every frame of a three-stream run draws each stream's reconstruction and
// leaves the post-processing settings as they were.
TEST(PreviewFrame, DrawsEveryStreamsReconstruction) {
  constexpr int kStreams = 3, kRunFrames = 8;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kRunFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kRunFrames));
  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, kStreams);
  // Writes 120, 320 and 520 at offsets 28, 32 and 36, one value per stream. The check at the end
  // that streams 0 and 2 differ relies on this.
  for (int k = 0; k < kStreams; ++k) PutWord(record, 28 + 4 * k, 120 + 200 * k);
  ASSERT_EQ(SetState(id, record), 4400);
  // Non-zero settings, so the checks after the previews can tell kept values from cleared ones.
  // The previews must nevertheless equal the unprocessed reconstructions.
  ASSERT_EQ(Send(id, VP6_SET_POSTPROC_CPU, 55), 0);
  ASSERT_EQ(Send(id, VP6_SET_POSTPROC_LEVEL, 4), 0);
  const BITMAPINFOHEADER input = Header(kWidth, -kHeight, kI420, 12);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&input), 0), 0);
  CompressCall call(input, kStreams);
  std::vector<Frames> coded(kStreams);
  std::vector<std::vector<Picture>> previews(kStreams);
  BITMAPINFOHEADER destination = Header(kWidth, kHeight, kI420, 12);
  for (int f = 0; f < kRunFrames; ++f) {
    std::vector<std::uint8_t> frame = pictures[f].y;
    frame.insert(frame.end(), pictures[f].u.begin(), pictures[f].u.end());
    frame.insert(frame.end(), pictures[f].v.begin(), pictures[f].v.end());
    ASSERT_EQ(call.Run(id, frame.data()), 0);
    for (int k = 0; k < kStreams; ++k) {
      coded[k].push_back(call.Frame(k));
      std::vector<std::uint8_t> out(kWidth * kHeight * 3 / 2, 0);
      // The message receives the address of this pair, so the order and types of the two members
      // are part of its interface.
      struct {
        std::int32_t stream;
        void* data;
      } request{k, out.data()};
      ASSERT_EQ(Send(id, VP6_GET_PREVIEW_FRAME, P(&destination), P(&request)), 0) << "stream " << k;
      // `last` is read straight from the encoder's state and has to be fetched before the next Run
      // replaces it.
      const Picture reconstruction = FramePicture(Instance(id).contexts->coding.First(k).state->last);
      Picture preview{kWidth, kHeight, {out.begin(), out.begin() + kWidth * kHeight},
                      {out.begin() + kWidth * kHeight, out.begin() + kWidth * kHeight * 5 / 4},
                      {out.begin() + kWidth * kHeight * 5 / 4, out.end()}};
      ASSERT_TRUE(preview == reconstruction) << "stream " << k << " frame " << f;
      previews[k].push_back(preview);
    }
    EXPECT_EQ(Instance(id).decoder->processorShare, 55);
    EXPECT_EQ(Instance(id).decoder->postProcessingLevel, 4);
  }
  EXPECT_NE(previews[0].back(), previews[2].back());  // the streams differ
  EXPECT_EQ(Instance(id).previewDecoderStarted, 1);
  // Ending compression must also stop the preview decoder. That is checked before CloseCodec,
  // while the instance still exists.
  EXPECT_EQ(Send(id, ICM_COMPRESS_END), 0);
  EXPECT_FALSE(Instance(id).decoder->Running());
  EXPECT_EQ(CloseCodec(id), 1);
  // A second, independent check: ffmpeg decodes each stream's frames and must arrive at the
  // pictures the previews showed.
  for (int k = 0; k < kStreams; ++k) {
    const std::string path = TestFilePath("vp6_preview_" + std::to_string(k) + ".flv");
    WriteFlv(path, coded[k]);
    const std::vector<Picture> decoded = DecodeWithFfmpeg(path, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), previews[k].size());
    for (std::size_t f = 0; f < decoded.size(); ++f) EXPECT_TRUE(decoded[f] == previews[k][f]) << k << "/" << f;
  }
}

// A control-form settings record before begin is pending like the codec's own controls, but its
// value is a number: ids that carry pointers (4, 7) never reach the decoder from it.
TEST(DecompressMessages, ControlsFromASettingsRecordAreNotTakenAsPointers) {
  const Stream& stream = ColourStream();
  const std::vector<Picture> reference = DecodeWithFfmpeg(stream.flv, kWidth, kHeight);
  ASSERT_FALSE(reference.empty());
  for (int id : {4, 7}) {
    Decompressor decompressor;
    // A zeroed 16-byte record: the codec's code at offset 0, the control id at 8 and its value at
    // 12.
    std::vector<std::uint8_t> control(16);
    PutWord(control, 0, static_cast<std::int32_t>(kVP62));
    PutWord(control, 8, id);
    // 99 is no usable address, so decoding the key frame correctly afterwards shows that the value
    // was not followed as a pointer.
    PutWord(control, 12, 99);
    ASSERT_EQ(SetState(decompressor.id, control), 16);
    Destination d = DestinationOf(kI420, 12, kHeight);
    ASSERT_EQ(decompressor.Begin(d), 0);
    std::vector<std::uint8_t> out(kWidth * kHeight * 3 / 2);
    ASSERT_EQ(decompressor.Frame(d, out, stream.frames[0]), 0) << id;
    EXPECT_TRUE(std::equal(reference[0].y.begin(), reference[0].y.end(), out.begin())) << id;
  }
}

// At a low rate with spatial resampling the encoder codes a smaller picture; the decoder scales it
// back up to the display size, close to ffmpeg's decode scaled to that size.
TEST(DecompressMessages, AStreamCodedSmallerComesOutAtItsDisplaySize) {
  constexpr int width = 320, height = 240, frames = 10;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", width, height, frames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(frames));
  std::vector<std::uint8_t> record = ClipRecord(width, height, 40);
  PutWord(record, kAllowSpatialResamplingOffset, 1);
  const CodedClip clip = CodeClip(record, pictures);
  ASSERT_TRUE(clip.ok);
  ASSERT_FALSE(clip.reconstructions.empty());
  // Proves that the encoder really reduced the size; otherwise the test would pass without the
  // decoder scaling anything.
  ASSERT_LT(clip.reconstructions.front().width, width);
  const std::string path = TestFilePath("vp6_decompress_resampled.flv");
  WriteFlv(path, clip.frames);
  const std::size_t bytes = width * height * 3 / 2;
  // The scale filter brings ffmpeg's smaller pictures to 320 by 240, so each takes 115200 bytes
  // and the size check below can hold.
  const std::vector<std::uint8_t> reference =
      FfmpegRawFrames(path, "vp6f", "yuv420p", "-autoscale 0 -vf scale=320:240 ");
  ASSERT_EQ(reference.size(), bytes * clip.frames.size());
  Decompressor decompressor(false, 0, width, height);
  Destination d = DestinationOf(kI420, 12, height, width);
  ASSERT_EQ(decompressor.Begin(d), 0);
  double worst = 99;
  for (std::size_t f = 0; f < clip.frames.size(); ++f) {
    std::vector<std::uint8_t> out(bytes, 0);
    ASSERT_EQ(decompressor.Frame(d, out, clip.frames[f]), 0);
    // Only luma is compared, and by PSNR, because two different scalers need not produce equal
    // samples.
    const std::vector<std::uint8_t> luma(out.begin(), out.begin() + width * height);
    const std::vector<std::uint8_t> expected(reference.begin() + f * bytes, reference.begin() + f * bytes + width * height);
    worst = std::min(worst, Psnr(luma, expected));
  }
  EXPECT_GT(worst, 32.0);  // measured 35.6 dB
  RecordProperty("resampled_luma_psnr", std::to_string(worst));
}

}  // namespace
}  // namespace vp6::test
