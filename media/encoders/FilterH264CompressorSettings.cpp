// The H.264 encoder filter's settings interface.
#include <cstdlib>

#include "media/encoders/FilterH264Compressor.h"
#include "media/framework/VideoInfo.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

// The count may go up to kMaxStreams whatever the number of streams in use, and 0 stores nothing.
// Bit rates {500, 0, 300} store 500 for stream 0, then return E_FAIL and leave streams 1 and 2 as
// they were.
template <class T, class Check>
HRESULT FilterH264Compressor::SetList(LONG count, const T* values, T* table, Check valid) {
  if (count < 0 || count > kMaxStreams) return E_INVALIDARG;
  if (!values) return E_POINTER;
  for (LONG i = 0; i < count; ++i) {
    if (!valid(values[i])) return E_FAIL;
    table[i] = values[i];
  }
  return S_OK;
}

template <class T>
HRESULT FilterH264Compressor::GetEntry(LONG stream, T* out, const T* table) {
  // A stream out of range gets the same E_POINTER as a null `out`, and nothing is written.
  if (!out || stream < 0 || stream >= m_streamCount) return E_POINTER;
  *out = table[stream];
  return S_OK;
}

// Leaves the tables alone: values set earlier for streams above the new count stay and become
// readable again when the count grows.
HRESULT FilterH264Compressor::set_NumberOfStreams(LONG count) {
  if (count <= 0 || count > kMaxStreams) return E_FAIL;
  m_streamCount = count;
  return S_OK;
}

HRESULT FilterH264Compressor::set_TargetBitRates(LONG count, const LONG* kbps) {
  return SetList(count, kbps, m_bitRates, [](LONG value) { return value > 0; });
}

HRESULT FilterH264Compressor::get_TargetBitRate(LONG stream, LONG* kbps) {
  // Stream 0's rate changes while running.
  FilterLock lock(this);
  return GetEntry(stream, kbps, m_bitRates);
}

// Changes stream 0 only, and opens nothing itself. The flag makes the next frame queue priming
// records and reopen the encoders in Transform, on the receiving thread.
HRESULT FilterH264Compressor::set_RuntimeBitRate(LONG, const LONG* kbps, LONG) {
  if (!kbps) return E_POINTER;
  if (*kbps <= 0) return E_INVALIDARG;
  FilterLock lock(this);
  m_bitRates[0] = *kbps;
  m_restart = true;
  return S_OK;
}

HRESULT FilterH264Compressor::set_FrameRates(LONG count, const double* rates) {
  // The comparison is also false for a NaN, which is therefore refused.
  return SetList(count, rates, m_frameRates, [](double value) { return value > 0; });
}

HRESULT FilterH264Compressor::get_FrameRate(LONG stream, double* rate) { return GetEntry(stream, rate, m_frameRates); }

HRESULT FilterH264Compressor::set_OutgoingFrameRatePercent(LONG, LONG percent) {
  return m_gate.RequestPercent(percent);
}

HRESULT FilterH264Compressor::set_OutputVideoSizes(LONG count, const H264VideoSize* sizes) {
  // Limited by the current number of streams, unlike the lists above, so set_NumberOfStreams must
  // come first: at the initial count of 1, a list of two sizes is refused whole.
  if (!sizes || count < 0 || count > m_streamCount) return E_INVALIDARG;
  for (LONG i = 0; i < count; ++i) m_sizes[i] = sizes[i];
  return S_OK;
}

HRESULT FilterH264Compressor::set_KeyFrameIntervals(LONG count, const LONG* frames) {
  return SetList(count, frames, m_keyFrameIntervals, [](LONG value) { return value > 0; });
}

HRESULT FilterH264Compressor::get_KeyFrameInterval(LONG stream, LONG* frames) {
  return GetEntry(stream, frames, m_keyFrameIntervals);
}

HRESULT FilterH264Compressor::set_Profiles(LONG count, const LONG* profiles) {
  return SetList(count, profiles, m_profiles, [](LONG value) { return value == 0 || value == 1; });
}

HRESULT FilterH264Compressor::get_Profile(LONG stream, LONG* profile) { return GetEntry(stream, profile, m_profiles); }

HRESULT FilterH264Compressor::set_Levels(LONG count, const LONG* levels) {
  // Each value is accepted, so only the count or a null list can fail.
  return SetList(count, levels, m_levels, [](LONG) { return true; });
}

HRESULT FilterH264Compressor::get_Level(LONG stream, LONG* level) { return GetEntry(stream, level, m_levels); }

// Only records the request; ProcessFrame makes the switch at a following frame, when it has that
// stream's size at hand.
HRESULT FilterH264Compressor::set_PreviewStream(LONG stream) {
  if (stream < 0 || stream >= m_streamCount) return E_INVALIDARG;
  FilterLock lock(this);
  RequestPreviewStream(stream);
  return S_OK;
}

// Builds the record with a temporary encoder, so the encoders in m_streams are not disturbed and
// the filter need not be streaming. Both results are cleared first, so each later failure leaves
// null and 0.
HRESULT FilterH264Compressor::get_DecoderConfiguration(LONG stream, BYTE** bytes, LONG* length) {
  if (!bytes || !length || stream < 0 || stream >= m_streamCount) return E_POINTER;
  *bytes = nullptr;
  *length = 0;
  auto encoder = MakeEncoder(1);
  encoder->Reset();
  HRESULT hr = encoder->Open();
  if (FAILED(hr)) {
    NotifyGraph(kEncoderFailure);
    return hr;
  }
  const REFERENCE_TIME frame =
      Input().IsConnected() ? ryxcommon::DS::GetAvgTimePerFrame(&Input().ConnectionType()) : 0;
  // A frame time of 400,000 gives 25 frames per second; an unconnected input or a type without a
  // frame time gives 30.
  Configure(*encoder, static_cast<int>(stream), frame != 0 ? 10000000.0 / static_cast<double>(frame) : 30.0);
  std::uint8_t* record = nullptr;
  std::int32_t size = 0;
  hr = encoder->BuildDecoderConfiguration(&record, &size);
  // Closed before the result is checked, so that success and failure both pass through it.
  encoder->Close();
  if (FAILED(hr)) return E_FAIL;
  *bytes = record;
  *length = size;
  return S_OK;
}

namespace {

// The shared null check of the four frame statistics getters below.
HRESULT Give(double* out, double value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

HRESULT FilterH264Compressor::get_CurrentInputFrameRate(double* fps) { return Give(fps, m_gate.CurrentInputFrameRate()); }
HRESULT FilterH264Compressor::get_AverageInputFrameRate(double* fps) { return Give(fps, m_gate.AverageInputFrameRate()); }
HRESULT FilterH264Compressor::get_DroppedFramesLastSecond(double* frames) {
  return Give(frames, m_gate.DroppedFramesLastSecond());
}
HRESULT FilterH264Compressor::get_DroppedFramesTotal(double* frames) { return Give(frames, m_gate.DroppedFramesTotal()); }

}  // namespace ryxds
