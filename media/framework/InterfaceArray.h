#pragma once
// The payload of a bundle sample: instead of media bytes the sample carries a counted array of
// references to other samples (one picture per output stream), marked by kReferenceFlag in the
// prefix byte just before the data. The byte exists only when the sample's allocator has a
// prefix of at least 1.
//
// The documented layout is 44 bytes with 32-bit pointers; the slots here are native pointers
// (88 bytes on 64-bit, with padding after the count), and the producer sets the sample's actual
// data length to sizeof(InterfaceArray).
//
// With a 1-byte prefix the payload is not aligned for pointers: copy the array in and out with
// Store and Load instead of casting the data pointer.
#include <cstring>

#include "platform/dshow/SampleInterfaces.h"

struct InterfaceArray {
  static constexpr int kSlots = 10;
  static constexpr BYTE kReferenceFlag = 0x10;

  InterfaceArray();

  // AddRef or Release the first `count` references (at most kSlots).
  void AddRefAll();
  void ReleaseAll();

  // `data` is a sample's data pointer; Load needs an actual length of sizeof(InterfaceArray).
  static InterfaceArray Load(const BYTE* data) {
    InterfaceArray array;
    std::memcpy(&array, data, sizeof array);
    return array;
  }
  void Store(BYTE* data) const { std::memcpy(data, this, sizeof *this); }
  static bool HasReferenceFlag(const BYTE* data) { return (data[-1] & kReferenceFlag) != 0; }
  static void SetReferenceFlag(BYTE* data) { data[-1] = kReferenceFlag; }

  LONG count;
  IMediaSample* samples[kSlots];
};
