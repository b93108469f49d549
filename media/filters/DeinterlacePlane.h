#pragma once
// The vertical blend of the deinterlace filter: every interior row becomes
// (above + 2 x row + below + 2) >> 2, byte by byte; the first and last rows are copied.
#include <cstdint>

namespace ryxds {

using DeinterlacePlaneKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows,
                                        int sourceStride, int destinationStride);

// The plain reference.
void DeinterlacePlane_C(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows,
                        int sourceStride, int destinationStride);
#if defined(__SSE2__)
// 16 bytes per step; exactly the plain member's bytes.
void DeinterlacePlane_SSE2(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows,
                           int sourceStride, int destinationStride);
#endif

// Fills the process-wide slot with the member GetSimdSupport allows (SSE2, else the plain one);
// the filter's constructor calls it. The slot holds the plain member until then.
void SelectDeinterlacePlane();

// Through the slot.
void DeinterlacePlane(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows, int sourceStride,
                      int destinationStride);

// Three tightly packed planes at the same offsets in source and destination: luma width x
// height, then two chroma planes of (width / divisor) x (height / divisor).
void DeinterlacePlanar(const std::uint8_t* source, std::uint8_t* destination, int width, int height, int divisor);

}  // namespace ryxds
