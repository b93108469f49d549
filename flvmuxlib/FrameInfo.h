#pragma once
// The per-frame information message "onFI" (wall-clock date and time, the device timecode) and
// the gate that spaces the messages by an interval of stream time.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "media/framework/IEcmaArray.h"

namespace RyxFlvMux {

class FrameInfoGate {
 public:
  // Whether the frame starting at `start` gets a message. The accumulator moves by one interval
  // per message, so after a gap it catches up one interval per frame.
  bool Take(int64_t start, int64_t interval);
  void Reset() { m_next = 0; }

 private:
  int64_t m_next = 0;
};

// "sd": "%d-%m-%Y".
std::string FrameInfoDate(const std::tm& local);
// "st": "%H:%M:%S." and the milliseconds right-aligned in three places.
std::string FrameInfoTime(const std::tm& local, unsigned milliseconds);
// The script-data body: the AMF0 string "onFI" followed by the serialised array.
std::vector<uint8_t> FrameInfoBody(RyxPyrel::IEcmaArray* array);

}  // namespace RyxFlvMux
