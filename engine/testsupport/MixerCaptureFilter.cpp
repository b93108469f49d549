/*
 * Offers up to four input pins that each carry their own mixer settings, which the engine changes
 * through IAMAudioInputMixer and a test reads back through MixLevel. The pins exist for these
 * settings alone: they accept no media type. Run can be made to fail to play a refusing device.
 */
#include "engine/testsupport/MixerCaptureFilter.h"

#include <iterator>

#include "media/framework/testsupport/CreateTestFilter.h"
#include "media/framework/InputPin.h"
#include "platform/dshow/AudioInputMixerLine.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{5B0C3D51-8E0A-4C57-9E44-2A6F0B3E7D11}");
// Pin ids live as long as the pins.
constexpr LPCWSTR kLineIds[] = {u"Line 0", u"Line 1", u"Line 2", u"Line 3"};
}  // namespace

// Both bases declare the IUnknown methods, so the overrides send them to InputPin; a caller
// holding either interface then shares one reference count.
class MixerCaptureFilter::Line final : public ryxcommon::DS::InputPin, public AudioInputMixerLine {
 public:
  Line(MixerCaptureFilter* filter, LPCWSTR id, bool enabled) : InputPin(filter, id), m_enabled(enabled) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the mixer base, whose interface pointer differs from the pin's.
    if (riid == IID_IAMAudioInputMixer) return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
    return InputPin::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return InputPin::AddRef(); }
  ULONG Release() override { return InputPin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT Receive(IMediaSample*) override { return S_OK; }

  HRESULT put_Enable(BOOL enable) override { m_enabled = enable; return S_OK; }
  HRESULT get_Enable(BOOL* enable) override { *enable = m_enabled; return S_OK; }
  HRESULT put_MixLevel(double level) override { m_level = level; return S_OK; }
  HRESULT get_MixLevel(double* level) override { *level = m_level; return S_OK; }

  double level() const { return m_level; }

 private:
  BOOL m_enabled;
  // Reading back anything but 0.5 shows that put_MixLevel was called.
  double m_level = 0.5;
};

ComPtr<MixerCaptureFilter> MixerCaptureFilter::Create(LONG* objectCounter, std::vector<bool> lines,
                                                      HRESULT runResult) {
  return CreateTestFilter<MixerCaptureFilter>(objectCounter, std::move(lines), runResult);
}

MixerCaptureFilter::MixerCaptureFilter(IUnknown* outer, LONG* objectCounter, std::vector<bool> lines,
                                       HRESULT runResult)
    : BaseFilter(outer, objectCounter, kClassId), m_runResult(runResult) {
  // Stops at the shorter of the two lists: with six entries in lines, only the first four become
  // pins.
  for (std::size_t i = 0; i < lines.size() && i < std::size(kLineIds); ++i) {
    m_lines.push_back(std::make_unique<Line>(this, kLineIds[i], lines[i]));
  }
}

MixerCaptureFilter::~MixerCaptureFilter() = default;

HRESULT MixerCaptureFilter::Run(REFERENCE_TIME start) {
  // Only a failure code cuts the call short, leaving the filter's state alone; with a success code
  // such as S_FALSE the base's own result is returned.
  if (FAILED(m_runResult)) return m_runResult;
  return BaseFilter::Run(start);
}

int MixerCaptureFilter::GetPinCount() { return static_cast<int>(m_lines.size()); }

ryxcommon::DS::BasePin* MixerCaptureFilter::GetPin(int index) {
  return index >= 0 && index < GetPinCount() ? m_lines[index].get() : nullptr;
}

// at() throws for an index without a line, where GetPin answers null.
double MixerCaptureFilter::MixLevel(int line) const { return m_lines.at(line)->level(); }

}  // namespace lvtest
