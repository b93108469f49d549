/*
 * Synthesises a sine into capture buffers, paced by stream time. The count of frames delivered
 * since OpenStream is the only state carried from one buffer to the next: it gives the wait, the
 * stamps and the phase, so sound and time stay in step whatever the buffer size.
 */
#include "media/capture/TestToneSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "media/framework/PcmMediaType.h"
#include "platform/dshow/Guids.h"

using ryxcommon::DS::MediaType;

namespace {
constexpr CLSID kClassId = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C12}");
constexpr double kToneHz = 1000.0;
// This is 8191.75, so a rounded sample is at most 8192 in magnitude and fits int16_t.
constexpr double kAmplitude = 32767.0 / 4;
}  // namespace

AudioDeviceProfile AudioDeviceProfile::SoundCard() {
  AudioDeviceProfile profile;
  profile.rates = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
  profile.channels = {1, 2};
  return profile;
}

HRESULT TestToneSource::CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const AudioDeviceProfile& profile) {
  return ryxcommon::DS::CreateFilter<TestToneSource>(nullptr, outer, riid, ppv, profile);
}

TestToneSource::TestToneSource(IUnknown* outer, LONG* objectCounter, const AudioDeviceProfile& profile)
    : CaptureSource(outer, objectCounter, kClassId, sizeof(AUDIO_STREAM_CONFIG_CAPS)), m_profile(profile) {
  SetInitialFormat(ryxcommon::DS::PcmMediaType(profile.defaultChannels, profile.defaultRate, 16));
}

// The worker calls Capture, which uses m_frames, so it has to end before this part of the object
// is destroyed.
TestToneSource::~TestToneSource() { EndWorker(); }

std::vector<CaptureFormat> TestToneSource::Formats() {
  std::vector<CaptureFormat> formats;
  for (DWORD rate : m_profile.rates)
    for (WORD channels : m_profile.channels) formats.push_back(PcmCaptureFormat(channels, rate, 16));
  return formats;
}

HRESULT TestToneSource::ApplyFormat(const AM_MEDIA_TYPE& type, MediaType* actual) {
  // The accepted type is rebuilt from channels and rate alone, so other fields of the caller's
  // block, such as its block alignment, do not reach Capture.
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM || !wave ||
      wave->wFormatTag != WAVE_FORMAT_PCM || wave->wBitsPerSample != 16)
    return VFW_E_INVALIDMEDIATYPE;
  const auto& rates = m_profile.rates;
  const auto& channels = m_profile.channels;
  if (std::find(rates.begin(), rates.end(), wave->nSamplesPerSec) == rates.end() ||
      std::find(channels.begin(), channels.end(), wave->nChannels) == channels.end())
    return VFW_E_INVALIDMEDIATYPE;
  *actual = ryxcommon::DS::PcmMediaType(wave->nChannels, wave->nSamplesPerSec, 16);
  return S_OK;
}

void TestToneSource::DefaultBuffers(LONG* size, LONG* count) {
  // 44100 Hz stereo gives 176400 / 50 = 3528 bytes, or 882 frames.
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(CurrentFormat());
  *size = static_cast<LONG>(wave->nAvgBytesPerSec / 50);
  *count = 8;
}

HRESULT TestToneSource::OpenStream() {
  m_frames = 0;
  return S_OK;
}

HRESULT TestToneSource::Capture(IMediaSample* sample) {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(CurrentFormat());
  const LONGLONG rate = wave->nSamplesPerSec;
  LONG frames = CaptureBytes(sample) / wave->nBlockAlign;
  BYTE* data = nullptr;
  if (frames <= 0 || FAILED(sample->GetPointer(&data))) return E_FAIL;
  // The wait also ends at a stop time, so the frame count is cut only after it. With 960-frame
  // buffers at 48000 Hz and a stop at stream time 250000, the second buffer keeps 240 frames.
  if (!WaitForStreamTime((m_frames + frames) * 10000000 / rate)) return S_FALSE;
  // A stop time inside the buffer ends it there.
  frames = FramesBeforeStopTime(0, m_frames, rate, frames);
  if (frames == 0) return S_FALSE;
  // Both ends come from running totals, so rounding does not build up and a stop equals the next
  // start: 220-frame buffers at 11025 Hz end at 199546, 399092 and 598639.
  REFERENCE_TIME start = m_frames * 10000000 / rate, stop = (m_frames + frames) * 10000000 / rate;
  auto* pcm = reinterpret_cast<int16_t*>(data);
  for (LONG i = 0; i < frames; ++i) {
    // A whole number of cycles fits in one second, so wrapping the frame index at the rate leaves
    // no jump and keeps the argument small in long runs.
    const double phase = 2 * std::numbers::pi * kToneHz * static_cast<double>((m_frames + i) % rate) / rate;
    const auto value = static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)));
    for (WORD c = 0; c < wave->nChannels; ++c) pcm[i * wave->nChannels + c] = value;
  }
  sample->SetActualDataLength(frames * wave->nBlockAlign);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_frames == 0);
  m_frames += frames;
  return S_OK;
}
