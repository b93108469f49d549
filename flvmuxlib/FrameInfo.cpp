/*
 * Decides which frames carry an "onFI" message and builds its parts: the gate picks the frame, two
 * helpers format local date and time, and FrameInfoBody serialises the finished array behind the
 * message name.
 */
#include "flvmuxlib/FrameInfo.h"

#include <cstdio>

#include "media/framework/CBufStream.h"

namespace RyxFlvMux {

bool FrameInfoGate::Take(int64_t start, int64_t interval) {
  if (start == 0) {
    m_next = 0;
    return true;
  }
  // With interval 10 and m_next 0, a start of 10 is refused and 11 is taken; m_next becomes 10,
  // not 11, so the spacing does not drift.
  const int64_t next = m_next + interval;
  if (start <= next) return false;
  m_next = next;
  return true;
}

std::string FrameInfoDate(const std::tm& local) {
  char text[32];
  std::strftime(text, sizeof(text), "%d-%m-%Y", &local);
  return text;
}

std::string FrameInfoTime(const std::tm& local, unsigned milliseconds) {
  char clock[32];
  std::strftime(clock, sizeof(clock), "%H:%M:%S.", &local);
  char millis[8];
  std::snprintf(millis, sizeof(millis), "%3hu", static_cast<unsigned short>(milliseconds));
  return std::string(clock) + millis;
}

std::vector<uint8_t> FrameInfoBody(RyxPyrel::IEcmaArray* array) {
  // 0x02 marks an AMF0 string, and 0x00 0x04 is its big-endian length.
  static constexpr uint8_t kName[] = {0x02, 0x00, 0x04, 'o', 'n', 'F', 'I'};
  std::vector<uint8_t> body(sizeof(kName) + array->GetSerializedSize());
  std::copy(std::begin(kName), std::end(kName), body.begin());
  RyxFlvSDK::CBufStream stream(body.data() + sizeof(kName), uint32_t(body.size() - sizeof(kName)));
  array->Serialize(&stream);
  return body;
}

}  // namespace RyxFlvMux
