#pragma once
// The capture elements of an ALSA card's mixer (each with a capture volume, a capture switch or
// both), as the card's property page shows and sets them.
#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "platform/com/Unknown.h"

struct AlsaCaptureElement {
  std::string name;
  unsigned index;  // the element's index among those of its name
  bool hasVolume;
  long minimum, maximum, volume;  // the first channel's volume stands for all of them
  bool hasSwitch;
  bool on;
};

// The active capture elements in the mixer's order; none without a mixer.
std::vector<AlsaCaptureElement> ListCaptureElements(snd_mixer_t* mixer);
// Sets every channel of the element to its volume and switch. False when the element is gone or
// the card refuses.
bool SetCaptureElement(snd_mixer_t* mixer, const AlsaCaptureElement& element);

// What an ALSA capture filter offers its property page: the card's mixer, null without one.
struct IAlsaCaptureMixer : public IUnknown {
  virtual snd_mixer_t* CaptureMixer() = 0;

 protected:
  ~IAlsaCaptureMixer() = default;
};
LV_DECLARE_UUID(IAlsaCaptureMixer, "{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C23}");
inline constexpr IID IID_IAlsaCaptureMixer = uuidof<IAlsaCaptureMixer>();

// The page class that ALSA capture filters name; the window program registers it.
inline constexpr CLSID CLSID_AlsaMixerPage = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C24}");
