#pragma once
// Holds the id text of a pin made at run time, which must exist before the pin base is built:
// derive from it before the pin base.
#include <string>

namespace ryxds {

struct PinIdText {
  std::u16string text;
};

}  // namespace ryxds
