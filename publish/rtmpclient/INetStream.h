#pragma once
// A message stream of a connection, and its sink.
#include <cstdint>

namespace rtmpclient {

// The statistics and the drop switch auto-adjust uses.
class IAutoAdjust {
 public:
  virtual ~IAutoAdjust() = default;
  // Buffered video in seconds; *bytes the queued audio and video bytes.
  virtual double GetBufferLength(int32_t* bytes) = 0;
  virtual int32_t GetDroppedFrames() = 0;
  virtual int32_t GetBufferGrowth() = 0;
  // (0, 0) starts dropping, (1, 0) finishes the current drop.
  virtual void SetFrameDrop(int32_t mode, int32_t parameter) = 0;
  virtual void GetUpstreamRate(int32_t* bytesPerSecond) = 0;
};

class INetStream : public IAutoAdjust {
 public:
  virtual void close() = 0;
  virtual int publish(const char* name, const char* type) = 0;
  virtual int unpublish() = 0;
  virtual int play(const char* name, double start, double duration, bool first, bool second) = 0;
  virtual bool seek(double position) = 0;
  virtual bool pause(bool pause) = 0;
  virtual void receive(uint8_t type, bool on) = 0;
  virtual bool send(const char* handler, const uint8_t* bytes, uint32_t length, uint32_t timestamp) = 0;
  virtual bool writeMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) = 0;
  virtual int32_t getQueuedCount() = 0;
};

class INetStreamSink {
 public:
  virtual ~INetStreamSink() = default;
  virtual void OnStatus(const char* code, const char* level, const char* description, const char* details) = 0;
  virtual void OnData(const char* handler, const uint8_t* bytes, uint32_t length) = 0;
  virtual void OnMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) = 0;
};

}  // namespace rtmpclient
