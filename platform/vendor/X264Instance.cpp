/*
 * Runs one x264 encoder from raw pictures to slice data in an output buffer. Create opens it from
 * the settings record, Attach sets the output, and ParameterSets hands out SPS and PPS apart from
 * the stream. Encode describes the caller's pixels as a 4:2:0 picture; EncodeAndDeliver passes it
 * to x264, copies the slices out and completes the preview slot. x264 delays pictures, so what
 * comes out of a call may belong to an earlier one, and Finish fetches those left at the end.
 */
#include "X264Instance.h"

#include <algorithm>
#include <cstring>

#include "Bufstream.h"
#include "X264Settings.h"

namespace kestavc {

namespace {

// Puts the first character in the lowest byte, so "I420" gives 0x30323449. The step through
// uint8_t keeps a negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[3])) << 24;
}
constexpr std::uint32_t kI420 = FourCC("I420");
constexpr std::uint32_t kYV12 = FourCC("YV12");
constexpr std::uint32_t kYUYV = FourCC("YUYV");

constexpr int kRingSlots = 10;

// With b_annexb off x264 puts a 4-byte big-endian length before every NAL.
constexpr int kLengthPrefix = 4;

// Relies on x264 numbering its slice types 1 to 5 without a gap; SEI, SPS and PPS come after them
// as 6, 7 and 8.
bool IsSlice(int type) {
  return type >= NAL_SLICE && type <= NAL_SLICE_IDR;
}

}  // namespace

X264Instance* X264Instance::Create(const std::uint8_t* record, const PictureConverters& converters) {
  x264_param_t param;
  if (!MakeX264Param(record, &param)) return nullptr;
  x264_t* encoder = x264_encoder_open(&param);
  if (!encoder) return nullptr;
  // A slot stays in use until x264 gives its picture back, so the delay has to be smaller than the
  // ring: 9 delayed pictures pass, 10 are refused.
  if (x264_encoder_maximum_delayed_frames(encoder) >= kRingSlots) {
    x264_encoder_close(encoder);
    return nullptr;
  }
  // Reads the parameters back because x264 may change them while opening. Encode and Reconstruct
  // take the picture size from this copy.
  x264_encoder_parameters(encoder, &param);
  return new X264Instance(encoder, param, converters);
}

X264Instance::X264Instance(x264_t* encoder, const x264_param_t& param, const PictureConverters& converters)
    : m_encoder(encoder), m_param(param), m_converters(converters) {}

X264Instance::~X264Instance() {
  // Pictures still delayed inside x264 are lost here, so Finish has to come first if they are
  // wanted.
  x264_encoder_close(m_encoder);
}

int X264Instance::Attach(bufstream* output) {
  if (!output) return -1;
  m_output = output;
  return 0;
}

// On entry length holds the room in buffer, on success the bytes written. On failure it keeps its
// value, though buffer may already hold an earlier set.
int X264Instance::ParameterSets(std::uint8_t* buffer, int* length) {
  if (!buffer || !length) return -1;
  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(m_encoder, &nals, &count) < 0) return -1;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (nals[i].i_type != NAL_SPS && nals[i].i_type != NAL_PPS) continue;
    // Each set swaps its 4-byte length for a 4-byte start code and so keeps its size: a payload of
    // 14 has a body of 10 and takes 14 bytes in buffer.
    const int body = nals[i].i_payload - kLengthPrefix;
    if (used + 4 + body > *length) return -1;
    static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(buffer + used, kStartCode, 4);
    std::memcpy(buffer + used + 4, nals[i].p_payload + kLengthPrefix, body);
    used += 4 + body;
  }
  *length = used;
  return 0;
}

int X264Instance::Encode(const std::uint8_t* pixels, int stride, int width, int height, std::uint32_t fourcc,
                         const std::uintptr_t* extension) {
  if (!pixels || width != m_param.i_width || height != m_param.i_height) return -1;
  const int lumaSize = width * height;
  const int chromaSize = (width / 2) * (height / 2);
  x264_picture_t input;
  x264_picture_init(&input);
  input.img.i_csp = X264_CSP_I420;
  input.img.i_plane = 3;
  const std::uint8_t* planar = pixels;
  int lumaStride = stride;
  if (fourcc == kYUYV) {
    if (!m_converters.packedToPlanar) return -1;
    // The converted picture has no padding: 640x480 takes 307200 bytes of luma and twice 76800 of
    // chroma. The buffer can be reused by the next call because x264 copies its input while
    // encoding.
    m_planar.resize(static_cast<std::size_t>(lumaSize) + 2 * chromaSize);
    std::uint8_t* y = m_planar.data();
    m_converters.packedToPlanar(pixels, width, height, y, y + lumaSize, y + lumaSize + chromaSize, stride, width);
    planar = y;
    lumaStride = width;
  } else if (fourcc != kI420 && fourcc != kYV12) {
    return -1;
  }
  // The chroma planes follow the luma directly, at half its stride and height. A stride of 640 and
  // a height of 480 put the second plane at 307200 and the third at 384000.
  const std::uint8_t* second = planar + static_cast<std::ptrdiff_t>(lumaStride) * height;
  const std::uint8_t* third = second + static_cast<std::ptrdiff_t>(lumaStride / 2) * (height / 2);
  // YV12 stores V before U, while x264 expects U in plane 1.
  if (fourcc == kYV12) std::swap(second, third);
  input.img.plane[0] = const_cast<std::uint8_t*>(planar);
  input.img.plane[1] = const_cast<std::uint8_t*>(second);
  input.img.plane[2] = const_cast<std::uint8_t*>(third);
  input.img.i_stride[0] = lumaStride;
  input.img.i_stride[1] = input.img.i_stride[2] = lumaStride / 2;
  // Counts pictures rather than time, which suits the constant frame rate; x264 needs the values
  // to rise.
  input.i_pts = m_nextPts++;
  // The first extension entry is the address of a PictureSlot. x264 returns it with the same
  // picture, however late, so the slot must stay valid until then.
  input.opaque = extension ? reinterpret_cast<void*>(extension[0]) : nullptr;
  return EncodeAndDeliver(&input);
}

int X264Instance::Finish() {
  // A null input takes one step of flushing; the loop ends once x264 holds no more pictures.
  while (x264_encoder_delayed_frames(m_encoder) > 0) {
    if (EncodeAndDeliver(nullptr) < 0) return -1;
  }
  return 0;
}

int X264Instance::EncodeAndDeliver(x264_picture_t* input) {
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t output;
  x264_picture_init(&output);
  const int size = x264_encoder_encode(m_encoder, &nals, &count, input, &output);
  if (size < 0) return -1;
  // x264 has taken the picture but has nothing to give out yet, which counts as success.
  if (size == 0) return 0;
  const bool delivered = Deliver(nals, count);
  // The picture is reconstructed all the same: its preview slot must complete.
  Reconstruct(output);
  return delivered ? 0 : -1;
}

// One run per slice NAL; the parameter sets and x264's SEI stay out of band. A picture missing
// a slice would break every picture predicted from it, so a slice the output has no room for
// fails the whole picture, and nothing of it is delivered when its largest slice does not fit.
bool X264Instance::Deliver(const x264_nal_t* nals, int count) {
  // Without an output the slices are dropped and the call succeeds, so previews still work.
  if (!m_output) return true;
  std::uint32_t largest = 0;
  for (int i = 0; i < count; ++i)
    if (IsSlice(nals[i].i_type)) largest = std::max(largest, static_cast<std::uint32_t>(nals[i].i_payload));
  // This request only finds out whether the largest slice has room. Bytes are confirmed in the
  // loop alone, after they are copied.
  if (largest > 0 && !m_output->RequestSpace(m_output, largest)) return false;
  for (int i = 0; i < count; ++i) {
    if (!IsSlice(nals[i].i_type)) continue;
    const auto bytes = static_cast<std::uint32_t>(nals[i].i_payload);
    std::uint8_t* room = m_output->RequestSpace(m_output, bytes);
    if (!room) return false;
    // A slice keeps its 4-byte length in front, unlike the parameter sets from ParameterSets.
    std::memcpy(room, nals[i].p_payload, bytes);
    m_output->ConfirmBytes(m_output, bytes);
  }
  return true;
}

// x264 hands the reconstructed picture back in its output picture when full reconstruction is on:
// 8-bit 4:2:0 comes as NV12 (luma, then interleaved chroma).
void X264Instance::Reconstruct(const x264_picture_t& picture) {
  auto* slot = static_cast<PictureSlot*>(picture.opaque);
  // An unread slot is marked complete without being written, so its pixels stay as they are.
  if (slot && (slot->flags & kPictureUnread)) {
    slot->flags |= kPictureComplete;
    return;
  }
  if (!slot || !m_converters.planarToSlot) return;
  const x264_image_t& img = picture.img;
  const int width = m_param.i_width;
  const int height = m_param.i_height;
  const int chromaWidth = width / 2;
  const int chromaHeight = height / 2;
  PlanarPicture recon;
  recon.width = width;
  recon.height = height;
  recon.y = img.plane[0];
  recon.lumaStride = img.i_stride[0];
  if ((img.i_csp & X264_CSP_MASK) == X264_CSP_NV12) {
    m_chroma.resize(2 * static_cast<std::size_t>(chromaWidth) * chromaHeight);
    std::uint8_t* u = m_chroma.data();
    std::uint8_t* v = u + static_cast<std::size_t>(chromaWidth) * chromaHeight;
    for (int j = 0; j < chromaHeight; ++j) {
      const std::uint8_t* row = img.plane[1] + static_cast<std::ptrdiff_t>(img.i_stride[1]) * j;
      for (int x = 0; x < chromaWidth; ++x) {
        // Each NV12 chroma row alternates U and V, so bytes 0, 2, 4 go to u and 1, 3, 5 to v.
        u[j * chromaWidth + x] = row[2 * x];
        v[j * chromaWidth + x] = row[2 * x + 1];
      }
    }
    recon.u = u;
    recon.v = v;
    recon.chromaStride = chromaWidth;
  } else if ((img.i_csp & X264_CSP_MASK) == X264_CSP_I420 && img.i_stride[1] == img.i_stride[2]) {
    recon.u = img.plane[1];
    recon.v = img.plane[2];
    recon.chromaStride = img.i_stride[1];
  } else {
    return;
  }
  if (m_converters.planarToSlot(recon, *slot)) slot->flags |= kPictureComplete;
}

}  // namespace kestavc
