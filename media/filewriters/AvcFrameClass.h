#pragma once
// Classifies an H.264 access unit (NAL units each behind a 4-byte big-endian length) by its
// first slice: what the F4V writer needs to give each frame its composition offset.
#include <cstddef>
#include <cstdint>

enum class AvcFrameClass {
  kIdr,        // an IDR slice
  kReference,  // a P slice, or an I, SP or SI slice of a non-IDR picture
  kB,          // a B slice
  kNoSlice,    // no slice in the unit, or one that cannot be read
};

AvcFrameClass ClassifyAvcAccessUnit(const uint8_t* data, std::size_t size);
