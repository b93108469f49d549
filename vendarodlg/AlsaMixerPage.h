#pragma once
// The property page of an ALSA sound card: one row per capture element of its mixer (the capture
// volume as a spin box over its range, the capture switch as a check box), written to the card
// when the page is applied. A card without a capture mixer gives an empty page.
#include <set>
#include <vector>

#include "media/capture/AlsaMixerControls.h"
#include "vendarodlg/DevicePropertyPage.h"

class AlsaMixerPage final : public DevicePropertyPage {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
  explicit AlsaMixerPage(IUnknown* outer);

 protected:
  bool Bind(IUnknown* object) override;
  void Unbind() override;
  int RowCount() const override { return int(elements_.size()); }
  QString NoRowsText() const override { return "This sound card has no capture mixer."; }
  void FillRows(QWidget* window) override;
  bool WriteChanges() override;

 private:
  void Changed(std::size_t element);

  snd_mixer_t* mixer_ = nullptr;  // the filter's, held through the page's object
  std::vector<AlsaCaptureElement> elements_;
  std::set<std::size_t> changed_;  // positions in elements_
};
