#pragma once
// libavcodec's native AAC encoder: AAC-LC (object type 2), raw frames of 1024 samples per
// channel, fed with interleaved 16-bit PCM. No libavcodec type leaves this file.
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace lvvendor {

class AvAacEncoder {
 public:
  static constexpr int kFrameSamples = 1024;

  AvAacEncoder() = default;
  ~AvAacEncoder();
  AvAacEncoder(const AvAacEncoder&) = delete;
  AvAacEncoder& operator=(const AvAacEncoder&) = delete;

  // Opens (again) for the rate, the channels (1 or 2) and the bit rate in bit/s. On failure the
  // encoder stays closed and the text says what libavcodec refused.
  bool Open(int sampleRate, int channels, int bitRate, std::string* error);
  void Close();
  bool IsOpen() const { return m_context != nullptr; }

  // The bit rate the encoder works at: libavcodec lowers one it cannot reach at this rate.
  int BitRate() const;
  // The AudioSpecificConfig the encoder writes.
  std::vector<std::uint8_t> AudioSpecificConfig() const;

  // Takes `frames` interleaved samples per channel (at most kFrameSamples; fewer only for the
  // last frame of a stream) and appends the raw AAC frames that come out. False on an error.
  bool Encode(const std::int16_t* samples, int frames, std::vector<std::vector<std::uint8_t>>* packets);
  // Ends the stream: appends every frame still inside the encoder. The encoder must be opened
  // again before it takes more.
  bool Drain(std::vector<std::vector<std::uint8_t>>* packets);

 private:
  bool Receive(std::vector<std::vector<std::uint8_t>>* packets);

  AVCodecContext* m_context = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  std::int64_t m_position = 0;
};

}  // namespace lvvendor
