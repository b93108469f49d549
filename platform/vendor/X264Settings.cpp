/*
 * Translates the program's settings record, a block of bytes with fields at fixed offsets, into
 * x264 parameters. LoadX264Preset fills in a few fields, CheckX264Settings refuses or adjusts the
 * record in place, and MakeX264Param reads the result. MakeX264Param does not repeat the range
 * checks, so the check has to run first.
 */
#include "X264Settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestavc.h"

namespace kestavc {

namespace {

constexpr int kBaselineIdc = 66;
constexpr int kMainIdc = 77;

// x264's code for level 1b; it writes level_idc 11 with constraint_set3 in Baseline and Main.
constexpr int kX264Level1b = 9;

bool KnownLevel(int level) {
  // The codes are ten times the level number, 31 for level 3.1. The exception is 16, which
  // MakeX264Param turns into x264's code for level 1b.
  static constexpr int kLevels[] = {10, 11, 12, 13, 16, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
  return std::find(std::begin(kLevels), std::end(kLevels), level) != std::end(kLevels);
}

}  // namespace

void LoadX264Preset(std::uint8_t* record, int preset) {
  // Any preset other than 2 gives Baseline, which allows no B-frames. Size, rates and level are
  // left for the caller to set.
  const bool main = preset == 2;
  WriteInt32(record, kProfileIdc, main ? kMainIdc : kBaselineIdc);
  WriteInt32(record, kBFrames, main ? kMaxBFrames : 0);
  WriteInt32(record, kThreads, kMaxThreads);
}

int CheckX264Settings(std::uint8_t* record) {
  const int width = ReadInt32(record, kWidth);
  const int height = ReadInt32(record, kHeight);
  const int profile = ReadInt32(record, kProfileIdc);
  // Chroma has half the width and height in 4:2:0, so odd sizes are refused.
  if (width <= 0 || height <= 0 || (width & 1) || (height & 1)) return 1;
  if (!KnownLevel(ReadInt32(record, kLevel))) return 1;
  if (profile != kBaselineIdc && profile != kMainIdc) return 1;
  const double fps = ReadDouble(record, kFrameRate);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(fps > 0.0 && fps <= 1000.0)) return 1;
  if (ReadInt32(record, kBitRate) < 0) return 1;
  int result = 0;
  if (ReadInt32(record, kKeyFrameInterval) <= 0) {
    WriteInt32(record, kKeyFrameInterval, 33);
    result = 4;
  }
  // Clamps a field in place and reports 4 only if it changed: 5 B-frames become 2 in Main and 0 in
  // Baseline.
  const auto hold = [&](std::size_t offset, int low, int high) {
    const int value = ReadInt32(record, offset);
    const int held = std::clamp(value, low, high);
    if (held != value) {
      WriteInt32(record, offset, held);
      result = 4;
    }
  };
  hold(kBFrames, 0, profile == kBaselineIdc ? 0 : kMaxBFrames);
  hold(kThreads, 1, kMaxThreads);
  hold(kPixelPrecision, 0, 2);
  return result;
}

bool MakeX264Param(const std::uint8_t* record, x264_param_t* p) {
  const bool main = ReadInt32(record, kProfileIdc) == kMainIdc;
  if (x264_param_default_preset(p, "veryfast", nullptr) < 0) return false;
  p->i_log_level = X264_LOG_ERROR;
  p->i_csp = X264_CSP_I420;
  p->i_bitdepth = 8;
  p->i_width = ReadInt32(record, kWidth);
  p->i_height = ReadInt32(record, kHeight);
  const double fps = ReadDouble(record, kFrameRate);
  // Keeps three decimals of the rate: 29.97 becomes 29970/1000.
  p->i_fps_num = static_cast<std::uint32_t>(std::lround(fps * 1000.0));
  p->i_fps_den = 1000;
  p->b_vfr_input = 0;
  const int level = ReadInt32(record, kLevel);
  p->i_level_idc = level == 16 ? kX264Level1b : level;
  // Key frames only at the interval, each an IDR picture.
  p->i_keyint_max = ReadInt32(record, kKeyFrameInterval);
  p->i_keyint_min = X264_KEYINT_MIN_AUTO;
  p->i_scenecut_threshold = 0;
  p->b_open_gop = 0;
  p->i_bframe = ReadInt32(record, kBFrames);
  p->i_bframe_pyramid = X264_B_PYRAMID_NONE;
  p->i_threads = ReadInt32(record, kThreads);
  p->b_sliced_threads = 0;
  p->i_slice_count = 1;
  p->rc.i_lookahead = kLookahead;
  p->rc.b_mb_tree = 0;
  p->i_sync_lookahead = 0;
  // Live streaming: the average rate with a one-second VBV buffer at that rate.
  const int bitRate = ReadInt32(record, kBitRate);
  if (bitRate > 0) {
    p->rc.i_rc_method = X264_RC_ABR;
    // x264 counts in kbit/s, so 1500000 gives 1500. The lower bound keeps rates from 1 to 999 from
    // becoming 0.
    p->rc.i_bitrate = std::max(1, bitRate / 1000);
    p->rc.i_vbv_max_bitrate = p->rc.i_bitrate;
    p->rc.i_vbv_buffer_size = p->rc.i_bitrate;
  } else {
    // A bit rate of 0 selects constant quality, with no VBV limits set here.
    p->rc.i_rc_method = X264_RC_CRF;
    p->rc.f_rf_constant = 23;
  }
  p->analyse.i_subpel_refine = ReadInt32(record, kPixelPrecision);
  // Parameter sets travel out of band; every NAL after a 4-byte length.
  p->b_repeat_headers = 0;
  p->b_annexb = 0;
  p->b_aud = 0;
  // Has x264 finish even pictures that no other picture refers to, so that
  // X264Instance::Reconstruct gets complete ones.
  p->b_full_recon = 1;
  // Comes last so that it can switch off tools of the preset that the profile lacks, such as the
  // 8x8 transform.
  return x264_param_apply_profile(p, main ? "main" : "baseline") == 0;
}

}  // namespace kestavc
