#pragma once
// A sound-card-like capture filter for the engine's tests: input pins ("Line 0", ...) that each
// offer IAMAudioInputMixer with an enable flag and a mix level, and a Run that answers what the
// test asks for (a refusing device).
#include <memory>
#include <vector>

#include "media/framework/BaseFilter.h"

namespace lvtest {

class MixerCaptureFilter final : public ryxcommon::DS::BaseFilter {
 public:
  // lines[i]: whether input i starts enabled (at most four lines).
  static ComPtr<MixerCaptureFilter> Create(LONG* objectCounter, std::vector<bool> lines, HRESULT runResult = S_OK);

  MixerCaptureFilter(IUnknown* outer, LONG* objectCounter, std::vector<bool> lines, HRESULT runResult);
  ~MixerCaptureFilter() override;

  HRESULT Run(REFERENCE_TIME start) override;
  int GetPinCount() override;
  ryxcommon::DS::BasePin* GetPin(int index) override;

  double MixLevel(int line) const;

 private:
  class Line;
  std::vector<std::unique_ptr<Line>> m_lines;
  const HRESULT m_runResult;
};

}  // namespace lvtest
