// The vertical blend over random planes of odd sizes and strides: every byte is the formula's,
// for the plain reference and the SSE2 member alike.
#include "media/filters/DeinterlacePlane.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ryxds {
namespace {

struct PlaneCase {
  int rowBytes, rows, sourceStride, destinationStride;
};

std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& in, const PlaneCase& c, std::vector<std::uint8_t> out) {
  for (int r = 0; r < c.rows; ++r) {
    for (int x = 0; x < c.rowBytes; ++x) {
      const auto at = [&](int row) { return in[size_t(row * c.sourceStride + x)]; };
      const bool edge = r == 0 || r == c.rows - 1;
      out[size_t(r * c.destinationStride + x)] =
          std::uint8_t(edge ? at(r) : (at(r - 1) + 2 * at(r) + at(r + 1) + 2) >> 2);
    }
  }
  return out;
}

TEST(DeinterlacePlane, EveryMemberGivesTheFormulaOverRandomPlanes) {
  std::mt19937 rng(29);
  std::vector<DeinterlacePlaneKernel> members = {DeinterlacePlane_C};
#if defined(__SSE2__)
  members.push_back(DeinterlacePlane_SSE2);
#endif
  for (const PlaneCase c : {PlaneCase{1, 1, 1, 1}, PlaneCase{7, 2, 9, 7}, PlaneCase{15, 3, 15, 16},
                            PlaneCase{17, 5, 20, 33}, PlaneCase{33, 31, 35, 33}, PlaneCase{321, 243, 324, 321},
                            PlaneCase{640, 480, 640, 640}}) {
    std::vector<std::uint8_t> in(size_t(c.rows * c.sourceStride));
    for (auto& b : in) b = std::uint8_t(rng());
    // Bytes between rows keep their value: nothing past rowBytes is written.
    const std::vector<std::uint8_t> untouched(size_t(c.rows * c.destinationStride), 0xA5);
    const std::vector<std::uint8_t> expected = Expected(in, c, untouched);
    for (size_t m = 0; m < members.size(); ++m) {
      SCOPED_TRACE("member " + std::to_string(m) + ", " + std::to_string(c.rowBytes) + "x" + std::to_string(c.rows));
      std::vector<std::uint8_t> out = untouched;
      members[m](in.data(), out.data(), c.rowBytes, c.rows, c.sourceStride, c.destinationStride);
      EXPECT_EQ(out, expected);
    }
  }
}

}  // namespace
}  // namespace ryxds
