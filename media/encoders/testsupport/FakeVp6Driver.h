#pragma once
// A stand-in for the VP6 codec's driver procedure, for the tests of the encoders that drive it.
// It records every message with the bytes of its record, opens instances of its own, and codes a
// recognisable frame per stream: byte 0 the stream's position, bytes 1-4 the frame number, bytes
// 5-8 the frame size (little-endian), then the byte 0xA0 + position; the size is
// 16 + 8 x position. A frame asked to be a key frame, and frame 1, are key frames (0x10).
//
// The preview message paints the destination grey and records the stream position asked for.
//
// It can refuse to open, refuse the settings record, fail or throw in the compress call, and take
// its time over each frame. One driver is active at a time: the one constructed last.
#include <cstdint>
#include <mutex>
#include <vector>

#include "codecs/vp6/Vp6DriverProc.h"

namespace lvtest {

struct DriverMessage {
  DWORD_PTR instance;
  UINT message;
  LPARAM p2;
  // The record p1 points at (ICOPEN, settings, frame time, compress record, bitmap headers; for
  // the preview the position in p2's record).
  std::vector<std::uint8_t> record;
  bool parallelDynamic = false;  // the calling thread's setting
};

struct FakeFrame {
  int position;
  LONG frameNumber;
  DWORD size;
};

class FakeVp6Driver {
 public:
  FakeVp6Driver();
  ~FakeVp6Driver();
  FakeVp6Driver(const FakeVp6Driver&) = delete;
  FakeVp6Driver& operator=(const FakeVp6Driver&) = delete;

  static LRESULT Proc(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM p1, LPARAM p2);

  void FailOpen(bool fail) { m_failOpen = fail; }
  // The settings record is refused (0) on these set-state calls, counted from 1.
  void RefuseSettings(std::vector<int> calls) { m_refusedSettings = std::move(calls); }
  // The next `count` compress calls answer -100, or throw.
  void FailCompress(int count) { m_failures = count; }
  void ThrowInCompress(int count) { m_throws = count; }
  void SetDelay(DWORD milliseconds) { m_delay = milliseconds; }

  std::vector<DriverMessage> Messages();
  // The message numbers in order, of one instance or (0) of all.
  std::vector<UINT> Codes(DWORD_PTR instance = 0);
  // The set-state records sent.
  std::vector<std::vector<std::uint8_t>> SettingsRecords();
  int OpenInstances();

  // Reads the frame the fake driver wrote.
  static FakeFrame ReadFrame(const std::uint8_t* bytes);

 private:
  LRESULT Handle(DWORD_PTR instance, UINT message, LPARAM p1, LPARAM p2);
  LRESULT Compress(const vp6::Vp6CompressParams& params);

  std::mutex m_lock;
  std::vector<DriverMessage> m_messages;
  std::vector<int> m_refusedSettings;
  int m_settingsCalls = 0;
  int m_failures = 0;
  int m_throws = 0;
  bool m_failOpen = false;
  DWORD m_delay = 0;
  int m_open = 0;
  std::vector<std::uint8_t> m_instances;  // one byte per instance: its address is its id
};

}  // namespace lvtest
