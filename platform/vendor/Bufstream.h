#pragma once
// The output record the H.264 library writes its coded bytes through: entry points the program
// fills and the library calls, on the thread that is inside the library.
//
// Fourteen words, in this order. The words were 32 bits wide; here every word is pointer-sized
// (112 bytes on 64-bit), so the entry points and the state address stay native pointers.

#include <cstdint>

struct bufstream {
  std::uint32_t (*GetFreeSpace)(bufstream* stream);
  // Where to write byteCount bytes, or null when the buffer cannot hold them.
  std::uint8_t* (*RequestSpace)(bufstream* stream, std::uint32_t byteCount);
  // Hands the requested bytes on; returns byteCount.
  std::uint32_t (*ConfirmBytes)(bufstream* stream, std::uint32_t byteCount);
  // Returns byteCount, or 0 on failure.
  std::uint32_t (*WriteBytes)(bufstream* stream, const std::uint8_t* data, std::uint32_t byteCount);
  std::uint32_t (*GetChunkSize)(bufstream* stream);
  int (*HandleMessage)(bufstream* stream, std::uint32_t value, std::uint32_t messageId, void* data,
                       std::uint32_t dataSize);
  // 0, or -1 when the next part cannot be opened.
  int (*StartNextPart)(bufstream* stream);
  void (*Finish)(bufstream* stream, int abortFlag);
  void (*Destroy)(bufstream* stream);
  std::uintptr_t word9 = 0;
  std::uintptr_t word10 = 0;
  std::uintptr_t word11 = 1;
  std::uintptr_t word12 = 0;
  void* state = nullptr;  // the program's; the library never reads it
};
