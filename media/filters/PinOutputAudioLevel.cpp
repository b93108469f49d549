/*
 * Shows one channel's level as video frames, drawn and delivered on a worker thread owned by the
 * pin. UpdateLevel stores the newest reading; a draw command then makes the worker copy it,
 * answer, fetch a buffer from the allocator, paint the meter and send it downstream. m_lock guards
 * the settings, scale, reading and frame type, while the filter lock covers starting and stopping.
 * The worker must receive the start command before any other command is accepted.
 */
#include "media/filters/PinOutputAudioLevel.h"

#include <cstdlib>

#include "media/filters/FilterAudioLevel.h"
#include "media/filters/MeterImage.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;
using ryxcommon::OS::Lock;

namespace {

const GUID* const kOfferedSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB555,
                                        &MEDIASUBTYPE_RGB565};

std::u16string ChannelName(int channel) {
  // Decimal digits are plain ASCII, so each char widens directly to one char16_t.
  const std::string digits = std::to_string(channel);
  return u"Channel " + std::u16string(digits.begin(), digits.end());
}

}  // namespace

PinOutputAudioLevel::PinOutputAudioLevel(FilterAudioLevel* filter, int channel, const MeterSettings& settings)
    : PinIdText{ChannelName(channel)},
      OutputPin(filter, PinIdText::text.c_str(), nullptr, false),
      m_owner(filter),
      m_settings(settings),
      m_scale(MeterScale::From(settings)) {}

PinOutputAudioLevel::~PinOutputAudioLevel() {
  // Pins are removed while stopped; a worker still running is asked to end before the join.
  if (ThreadExists()) {
    CallWorker(kCommandStop);
    CallWorker(kCommandExit);
  }
  Close();
}

ULONG PinOutputAudioLevel::AddRef() { return ++m_refs; }

ULONG PinOutputAudioLevel::Release() {
  // The count is kept in a local because the member no longer exists after delete.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

ryxcommon::DS::BasePin* PinOutputAudioLevel::OtherPin() const { return &m_owner->Input(); }

bool PinOutputAudioLevel::ReadyToConnect() { return m_owner->Input().IsConnected(); }

HRESULT PinOutputAudioLevel::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type || type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo) return VFW_E_TYPE_NOT_ACCEPTED;
  const VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(type);
  if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
  bool known = false;
  for (const GUID* subtype : kOfferedSubtypes) known = known || type->subtype == *subtype;
  // Taken because ApplySettings can change the meter size. The absolute height lets both bottom-up
  // and top-down images match.
  Lock lock(&m_lock);
  if (!known || info->bmiHeader.biWidth != m_settings.meterWidth ||
      std::abs(info->bmiHeader.biHeight) != m_settings.meterHeight)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

void PinOutputAudioLevel::RebuildMediaTypes() {
  m_mediaTypes.clear();
  // A connected pin lists just the agreed type; an unconnected one lists each offered subtype at
  // the current meter size.
  if (IsConnected()) {
    m_mediaTypes.push_back(m_mediaType);
    return;
  }
  Lock lock(&m_lock);
  for (const GUID* subtype : kOfferedSubtypes)
    m_mediaTypes.emplace_back(*subtype, m_settings.meterWidth, m_settings.meterHeight, 0);
}

HRESULT PinOutputAudioLevel::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // Without a request the proposal is left untouched and the call still succeeds.
  if (!requested) return S_OK;
  if (CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  ryxcommon::DS::CopyMediaType(requested, proposal, true);
  return S_OK;
}

HRESULT PinOutputAudioLevel::OfferMediaType(IPin* receivePin, const MediaType& proposal) {
  // A null major type stands for no proposal, so it is passed on as a null pointer instead of an
  // empty type.
  return AgreeMediaType(receivePin, proposal.majortype == GUID_NULL ? nullptr : &proposal);
}

void PinOutputAudioLevel::ApplySettings(const MeterSettings& settings) {
  Lock lock(&m_lock);
  m_settings = settings;
  // The scale is derived from the settings, so both change under one lock and UpdateLevel cannot
  // see a mismatched pair.
  m_scale = MeterScale::From(settings);
}

void PinOutputAudioLevel::UpdateLevel(float peak, REFERENCE_TIME start, REFERENCE_TIME stop) {
  Lock lock(&m_lock);
  // The peak is converted with the scale in force now; a later settings change does not recompute
  // the stored fraction. Each call overwrites the previous reading.
  m_fraction = m_scale.FillFraction(peak);
  m_start = start;
  m_stop = stop;
}

HRESULT PinOutputAudioLevel::StartStreaming() {
  FilterLock lock(m_filter);
  if (m_owner->State() != State_Stopped) return S_FALSE;
  if (!IsConnected()) return S_OK;
  // The allocator must be committed before the worker can get buffers from it. Finding it already
  // committed counts as success.
  HRESULT hr = AllocatorInUse()->Commit();
  if (FAILED(hr) && hr != VFW_E_ALREADY_COMMITTED) return hr;
  {
    Lock frame(&m_lock);
    // Frames begin with the connection's type; FillFrame replaces it when a sample carries a new
    // one.
    m_frameType = m_mediaType;
  }
  if (!Create()) return E_FAIL;
  // Start has to come first, since the worker's opening loop answers anything else with
  // E_UNEXPECTED.
  hr = CallWorker(kCommandStart);
  if (FAILED(hr)) return hr;
  return CallWorker(kCommandRun);
}

HRESULT PinOutputAudioLevel::StopStreaming() {
  FilterLock lock(m_filter);
  if (!IsConnected()) return S_OK;
  HRESULT hr = S_OK;
  if (ThreadExists()) {
    // The exit is sent and the worker joined even when the stop is refused, so no thread is left.
    hr = CallWorker(kCommandStop);
    const HRESULT exit = CallWorker(kCommandExit);
    if (SUCCEEDED(hr)) hr = exit;
    Close();
  }
  AllocatorInUse()->Decommit();
  return hr;
}

DWORD PinOutputAudioLevel::ThreadProc() {
  for (;;) {
    const DWORD command = GetRequest();
    if (command == kCommandStart) {
      Reply(S_OK);
      break;
    }
    // Still asked to end (the start never came): leave rather than keep the joiner waiting.
    Reply(E_UNEXPECTED);
    if (command == kCommandExit) return 0;
  }
  for (;;) {
    switch (const DWORD command = GetRequest()) {
      // Run and stop are merely acknowledged: frames are drawn on request, and only the exit
      // command ends this loop.
      case kCommandRun:
      case kCommandStop:
        Reply(S_OK);
        break;
      case kCommandExit:
        Reply(S_OK);
        return 0;
      case kCommandDraw: {
        // Read before answering: the streaming thread measures the next buffer once answered.
        const Reading reading = TakeReading();
        Reply(S_OK);
        // Delivery follows the reply, so the caller does not wait for the downstream filter. The
        // next command is picked up only once this frame is finished.
        DeliverFrame(reading);
        break;
      }
      default:
        (void)command;
        Reply(E_NOTIMPL);
    }
  }
}

PinOutputAudioLevel::Reading PinOutputAudioLevel::TakeReading() {
  // The three values are copied under one lock, so a fraction is never paired with another
  // buffer's times.
  Lock lock(&m_lock);
  return {m_fraction, m_start, m_stop};
}

void PinOutputAudioLevel::DeliverFrame(const Reading& reading) {
  // The allocator changes only while stopped, when no worker runs.
  IMemAllocator* allocator = AllocatorInUse();
  ComPtr<IMediaSample> sample;
  // If no buffer can be had, this frame is dropped without an error.
  if (!allocator || FAILED(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0)) || !sample) return;
  FillFrame(sample, reading);
  Deliver(sample);
}

void PinOutputAudioLevel::FillFrame(IMediaSample* sample, const Reading& reading) {
  MeterSettings settings;
  MediaType type;
  REFERENCE_TIME start = reading.start, stop = reading.stop;
  {
    Lock lock(&m_lock);
    AM_MEDIA_TYPE* carried = nullptr;
    // A sample carries a type only when the format changes, so the new type is kept in m_frameType
    // for the frames that follow.
    if (sample->GetMediaType(&carried) == S_OK && carried) ryxcommon::DS::CopyMediaType(carried, &m_frameType, true);
    ryxcommon::DS::DeleteMediaType(&carried);
    // Local copies let the drawing below run without holding the lock, so UpdateLevel and
    // ApplySettings are not delayed by it.
    settings = m_settings;
    type = m_frameType;
  }
  BYTE* buffer = nullptr;
  if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer)
    DrawMeter(settings, reading.fraction, type, buffer, sample->GetSize(), m_row);
  sample->SetTime(&start, &stop);
  sample->SetMediaTime(nullptr, nullptr);
  sample->SetActualDataLength(sample->GetSize());
  sample->SetDiscontinuity(FALSE);
  sample->SetPreroll(FALSE);
  // Each frame is a complete picture that depends on no earlier one.
  sample->SetSyncPoint(TRUE);
}

}  // namespace ryxds
