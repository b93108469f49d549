/*
 * Splits a frame on the thread that calls Receive: the whole frame is copied to the video output,
 * then the PCM that ReadDvFrame found in it to the audio output, both with one pair of times. The
 * outputs have a type to offer only while the input is connected, because the audio rate comes
 * from the input's connection type; the input is therefore connected first. End of stream and
 * flushes do not pass through the output pins' own methods but go straight to their connected
 * peers.
 */
#include "engine/testsupport/DvSplitterStandIn.h"

#include <algorithm>
#include <cstring>

#include "engine/testsupport/OutputBuffer.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/DvFrame.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

namespace {

// The audio rate the DV format block names; a block that names none is taken for 48 kHz.
DWORD FormatRate(const AM_MEDIA_TYPE& type) {
  // The block is read as a DVINFO only once its format id, size and pointer have been checked; a
  // shorter block would be read past its end.
  if (type.formattype != FORMAT_DvInfo || type.cbFormat < sizeof(DVINFO) || !type.pbFormat) return 48000;
  const DWORD rate = DvPackRate(reinterpret_cast<const DVINFO*>(type.pbFormat)->dwDVAAuxSrc);
  return rate ? rate : 48000;
}

}  // namespace

HRESULT DvSplitterStandIn::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<DvSplitterStandIn>(nullptr, outer, riid, ppv);
}

DvSplitterStandIn::DvSplitterStandIn(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, CLSID_DVSplitter) {}

ryxcommon::DS::BasePin* DvSplitterStandIn::GetPin(int index) {
  switch (index) {
    case 0:
      return &m_input;
    case 1:
      return &m_videoOutput;
    case 2:
      return &m_audioOutput;
    default:
      return nullptr;
  }
}

template <class Call>
HRESULT DvSplitterStandIn::ForEachConnectedOutput(Call call) {
  // The lock keeps the connections steady while the peers are called. A failing peer does not keep
  // the other from its call, and the first failure is the one returned: E_FAIL from the video peer
  // and S_OK from the audio peer give E_FAIL. With no output connected the result is S_OK.
  ryxcommon::DS::FilterLock lock(this);
  HRESULT result = S_OK;
  for (Output* output : {&m_videoOutput, &m_audioOutput})
    if (IPin* peer = output->ConnectedPin()) {
      const HRESULT hr = call(peer);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  return result;
}

DvSplitterStandIn::Input::Input(DvSplitterStandIn* filter) : InputPin(filter, u"Input"), m_owner(filter) {}

HRESULT DvSplitterStandIn::Input::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && type->majortype == MEDIATYPE_Interleaved && type->subtype == MEDIASUBTYPE_dvsd
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvSplitterStandIn::Input::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  // The base class connects first, since RebuildMediaTypes leaves the list empty while the input
  // is unconnected. An output that is already connected keeps the list it has.
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (SUCCEEDED(hr)) {
    ryxcommon::DS::FilterLock lock(m_filter);
    for (Output* output : {&m_owner->m_videoOutput, &m_owner->m_audioOutput})
      if (!output->IsConnected()) output->RebuildMediaTypes();
  }
  return hr;
}

HRESULT DvSplitterStandIn::Input::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  {
    // The lock covers the state check alone and is released before the frame is delivered
    // downstream.
    ryxcommon::DS::FilterLock lock(m_filter);
    if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  }
  BYTE* bytes = nullptr;
  sample->GetPointer(&bytes);
  const LONG length = sample->GetActualDataLength();
  DvFrameAudio audio;
  // A dropped frame still answers S_OK, so the upstream pin sees no error and can go on with the
  // next one.
  if (!bytes || length <= 0 || !ReadDvFrame(bytes, std::size_t(length), audio)) return S_OK;
  REFERENCE_TIME start = 0, stop = kDvPalFrameTime;
  // A sample whose times cannot be read is given the length of one PAL frame from start, which
  // begins at 0.
  if (FAILED(sample->GetTime(&start, &stop))) stop = start + kDvPalFrameTime;
  const HRESULT video = m_owner->m_videoOutput.DeliverCopy(bytes, length, start, stop);
  // The length is in bytes: 1920 stereo pairs are 3840 values and so 7680 bytes.
  m_owner->m_audioOutput.DeliverCopy(reinterpret_cast<const BYTE*>(audio.samples.data()),
                                     LONG(audio.samples.size() * sizeof(int16_t)), start, stop);
  // An unconnected video output counts as success, so a graph that uses the audio alone keeps
  // running. The audio output's result does not reach the caller.
  return video == VFW_E_NOT_CONNECTED ? S_OK : video;
}

HRESULT DvSplitterStandIn::Input::EndOfStream() {
  return m_owner->ForEachConnectedOutput([](IPin* peer) { return peer->EndOfStream(); });
}

HRESULT DvSplitterStandIn::Input::BeginFlush() {
  return m_owner->ForEachConnectedOutput([](IPin* peer) { return peer->BeginFlush(); });
}

HRESULT DvSplitterStandIn::Input::EndFlush() {
  return m_owner->ForEachConnectedOutput([](IPin* peer) { return peer->EndFlush(); });
}

DvSplitterStandIn::Output::Output(DvSplitterStandIn* filter, LPCWSTR id, bool video)
    : OutputPin(filter, id, &filter->m_input, false, false), m_owner(filter), m_video(video) {}

ryxcommon::DS::MediaType DvSplitterStandIn::Output::OfferedType() const {
  // The input's type affects the audio rate alone; the video type is the same for any input.
  const ryxcommon::DS::MediaType& input = m_owner->m_input.ConnectionType();
  if (!m_video) return ryxcommon::DS::PcmMediaType(2, FormatRate(input), 16);
  ryxcommon::DS::MediaType type(MEDIASUBTYPE_dvsd, 720, 576, kDvPalFrameTime);
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = LONG(DvFrameSize(true));
  return type;
}

HRESULT DvSplitterStandIn::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type || !m_owner->m_input.IsConnected()) return VFW_E_TYPE_NOT_ACCEPTED;
  const ryxcommon::DS::MediaType offered = OfferedType();
  // The comparison is with a type built afresh from the input's connection, not with the list in
  // m_mediaTypes.
  return offered.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void DvSplitterStandIn::Output::RebuildMediaTypes() {
  m_mediaTypes.clear();
  if (m_owner->m_input.IsConnected()) m_mediaTypes.push_back(OfferedType());
}

HRESULT DvSplitterStandIn::Output::ProposeMediaType(const AM_MEDIA_TYPE* requested,
                                                    ryxcommon::DS::MediaType* proposal) {
  if (requested && CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  *proposal = OfferedType();
  // The caller gets the full offered type even when it requested one; the request only decides
  // whether there is a proposal.
  return S_OK;
}

void DvSplitterStandIn::Output::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  // The base class's figures are raised where too small and never lowered. The 4 in the audio size
  // is the bytes of one 16-bit stereo pair.
  properties.cBuffers = std::max(properties.cBuffers, LONG(4));
  properties.cbBuffer = std::max(properties.cbBuffer, m_video ? LONG(DvFrameSize(true)) : LONG(kDvPalMostSamples * 4));
}

HRESULT DvSplitterStandIn::Output::DeliverCopy(const BYTE* bytes, LONG length, REFERENCE_TIME start,
                                               REFERENCE_TIME stop) {
  ComPtr<IMediaSample> copy;
  const HRESULT hr = GetOutputBuffer(m_filter, *this, copy);
  if (FAILED(hr)) return hr;
  BYTE* to = nullptr;
  copy->GetPointer(&to);
  // Bytes beyond the buffer's size are cut off, and the sample's length says what was really
  // copied: 8000 bytes for a buffer of 7680 give a sample of 7680.
  const LONG size = std::min(length, copy->GetSize());
  std::memcpy(to, bytes, std::size_t(size));
  copy->SetActualDataLength(size);
  copy->SetTime(&start, &stop);
  // A DV frame is coded without reference to other frames, so decoding can begin at any of them.
  copy->SetSyncPoint(TRUE);
  return Deliver(copy);
}

}  // namespace lvtest
