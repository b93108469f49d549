/*
 * Builds the clamp, absolute value and square tables together on first use. They live in a
 * function-local static, which C++ initialises once even when several threads arrive together.
 */
#include "codecs/vp6/GlobalTables.h"

#include <algorithm>
#include <array>

namespace vp6 {
namespace {

struct Tables {
  std::array<std::uint8_t, 768> clamp{};  // index + 256
  std::array<std::int32_t, 511> abs{};    // index + 255
  std::array<std::int32_t, 511> square{};

  Tables() {
    for (int i = -256; i < 512; ++i) clamp[i + 256] = static_cast<std::uint8_t>(std::clamp(i, 0, 255));
    for (int i = -255; i < 256; ++i) {
      abs[i + 255] = i < 0 ? -i : i;
      square[i + 255] = i * i;
    }
  }
};

const Tables& Built() {
  static const Tables tables;
  return tables;
}

}  // namespace

// The pointer is moved to the entry for 0, so ClampTable()[-3] reads clamp[253], which is 0.
const std::uint8_t* ClampTable() { return Built().clamp.data() + 256; }
const std::int32_t* AbsTable() { return Built().abs.data() + 255; }
const std::int32_t* SquareTable() { return Built().square.data() + 255; }

}  // namespace vp6
