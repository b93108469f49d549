/*
 * Stands in for an encoder by copying each input sample to the connected outputs and the preview.
 * The input connection governs the other pins: before it exists they list only patterns without a
 * size and accept nothing, afterwards they offer and accept its type. ReceiveSample holds the
 * filter lock throughout, serves the outputs in pin order and looks at the preview last.
 */
#include "media/encoders/testsupport/EchoEncoderFilter.h"

#include <algorithm>
#include <cstring>

#include "media/framework/Subtypes.h"
#include "media/framework/VideoInfo.h"

namespace lvtest {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// The video types the filter speaks, without a size (patterns).
std::vector<MediaType> Patterns() {
  return {MediaType(MEDIASUBTYPE_YV12, 0, 0, 0), MediaType(MEDIASUBTYPE_I420, 0, 0, 0)};
}

}  // namespace

// Virtual calls reach this class's overrides only once the base constructor has finished, so the
// pins are set up in this body.
EchoEncoderFilter::EchoEncoderFilter(IUnknown* outer, LONG* objectCounter) : EncoderFilter(outer, objectCounter, kClassId) {
  InitializePins();
}

std::vector<MediaType> EchoEncoderFilter::InputMediaTypes() { return Patterns(); }

std::vector<MediaType> EchoEncoderFilter::OutputMediaTypes() {
  if (Input().IsConnected()) return {Input().ConnectionType()};
  return Patterns();
}

std::vector<MediaType> EchoEncoderFilter::PreviewMediaTypes() { return OutputMediaTypes(); }

// With I420 at 640x480 on the input, YV12 at that size and I420 at 320x240 are both refused. Only
// subtype, width and height are compared.
bool EchoEncoderFilter::MatchesInput(const AM_MEDIA_TYPE& type) {
  const MediaType& input = Input().ConnectionType();
  return Input().IsConnected() && type.subtype == input.subtype &&
         ryxcommon::DS::GetVideoWidth(&type) == ryxcommon::DS::GetVideoWidth(&input) &&
         ryxcommon::DS::GetVideoHeight(&type) == ryxcommon::DS::GetVideoHeight(&input);
}

bool EchoEncoderFilter::AcceptsOutputType(int, const AM_MEDIA_TYPE& type, bool) { return MatchesInput(type); }

MediaType EchoEncoderFilter::BuildOutputType(int) { return Input().ConnectionType(); }

bool EchoEncoderFilter::AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool) { return MatchesInput(type); }

ComPtr<IMediaSample> EchoEncoderFilter::Copy(ryxcommon::DS::BasePin& pin, IMediaSample* sample) {
  ComPtr<IMediaSample> copy;
  IMemAllocator* allocator = pin.AllocatorInUse();
  // Without an allocator or a buffer the result is null, and the caller passes over that pin for
  // this frame.
  if (!allocator || FAILED(allocator->GetBuffer(&copy.p(), nullptr, nullptr, 0)) || !copy) return {};
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  sample->GetPointer(&from);
  copy->GetPointer(&to);
  // Limited to the smaller side, so a sample longer than the buffer is cut rather than written
  // past its end.
  const LONG length = std::min(sample->GetActualDataLength(), copy->GetSize());
  std::memcpy(to, from, static_cast<std::size_t>(length));
  copy->SetActualDataLength(length);
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) copy->SetTime(&start, &stop);
  // IsSyncPoint answers S_FALSE for no, which SUCCEEDED would take as yes.
  copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  return copy;
}

HRESULT EchoEncoderFilter::ReceiveSample(IMediaSample* sample) {
  FilterLock lock(this);
  // A paused filter still takes samples; only a stopped one refuses.
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  for (int i = 0; i < OutputPinCount(); ++i) {
    ryxds::EncoderOutputPin* output = Output(i);
    if (!output->IsConnected()) continue;
    // The result of Deliver is not looked at, so one refusing output does not keep the frame from
    // the others.
    if (ComPtr<IMediaSample> copy = Copy(*output, sample)) output->Deliver(copy);
  }
  if (!Preview().IsConnected()) return S_OK;
  // Asked before copying, so that no preview buffer is taken for a frame nobody wants.
  if (!Preview().WantsSample()) {
    ++m_previewsSkipped;
    return S_OK;
  }
  // Counted only once handed over. A frame whose copy or hand-over failed is in neither counter,
  // so the two need not add up to the frames received.
  if (ComPtr<IMediaSample> copy = Copy(Preview(), sample); copy && Preview().HandOver(copy)) ++m_previewsMade;
  return S_OK;
}

}  // namespace lvtest
