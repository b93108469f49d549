#pragma once
// The process-wide map from an output format code to its output converter.

#include <mutex>

#include "ColorFormatCode.h"
#include "ConversionFrame.h"

namespace ryxds {

class ColorConverterRegistry {
 public:
  static constexpr int kSlots = 32;

  // -1 when all slots are used (the pair is not stored), else 0.
  int Register(ColorFormatCode code, OutputConverter routine);
  // The routine of the first slot holding code; nullptr when none does.
  OutputConverter Find(ColorFormatCode code) const;
  int Count() const;

 private:
  struct Slot {
    ColorFormatCode code;
    OutputConverter routine;
  };
  static constexpr Slot kFreeSlot{0xFFFFFFFF, nullptr};

  // Registrations may come from a codec load while streaming threads look routines up.
  mutable std::mutex mutex_;
  Slot slots_[kSlots];
  int count_ = 0;
  bool needsReset_ = true;
};

// The process's registry, filled by RegisterColorConverters at program start.
ColorConverterRegistry& TheColorConverterRegistry();
int RegisterColorConverter(ColorFormatCode code, OutputConverter routine);
OutputConverter FindColorConverter(ColorFormatCode code);

// Appends the converters of the set GetSimdSupport allows, one for every code the conversion filter
// may ask for; a repeated call appends the same pairs again (lookups keep the first) until full.
void RegisterColorConverters(ColorConverterRegistry& registry);
void RegisterColorConverters();

}  // namespace ryxds
