#pragma once
// The transcoder's encoding loop: PCM samples into the MP3 encoder kit, each Layer III frame it
// writes delivered as one sample, stamped from the item list. Called with the filter mutex held.
#include <deque>
#include <vector>

#include "media/encoders/MP3TransItem.h"
#include "media/framework/DebugLog.h"
#include "platform/dshow/SampleInterfaces.h"
#include "platform/vendor/mp3senc/Mp3sEnc.h"

namespace MP3Trans {

struct OutputFormat {
  int rate;
  int channels;
  int bitRate;  // bit/s
};

class Encoding {
 public:
  static constexpr int kOutputCapacity = 8192;

  Encoding();
  ~Encoding();
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

  // A start from stopped: a fresh encoder at the next sample.
  void Reset();
  // Stop: the encoder and what it buffered are dropped.
  void Release();
  // The end of the stream: the frames still inside the encoder are delivered, and the next sample
  // starts afresh.
  HRESULT Drain(IMemInputPin* downstream, IMemAllocator* allocator);

  // S_FALSE when the kit failed or the output is unconnected (downstream null); delivery and
  // allocation errors are returned.
  HRESULT Receive(IMediaSample* sample, const OutputFormat& format, IMemInputPin* downstream,
                  IMemAllocator* allocator);

  const std::deque<Item>& Items() const { return m_ItemsList; }
  int SamplesNext() const { return m_nSamplesNext; }

 private:
  bool Open(const OutputFormat& format);
  void Queue(REFERENCE_TIME start, REFERENCE_TIME stop, int n);
  HRESULT Walk(const BYTE* data, int length, bool& discontinuity, IMemInputPin* downstream, IMemAllocator* allocator);
  HRESULT DeliverFrame(const BYTE* frame, int length, int frameSamples, bool& discontinuity, IMemInputPin* downstream,
                       IMemAllocator* allocator);

  Mp3sEncoder* m_encoder = nullptr;
  int m_nSamplesNext = 0;
  int m_MP3FrameSize = 0;
  int m_channels = 0;
  int m_rate = 0;
  REFERENCE_TIME m_lastStart = 0;
  REFERENCE_TIME m_lastStop = 0;  // stamps a frame no item claims
  bool m_openFailureLogged = false;
  int m_framesOut = 0;
  std::deque<Item> m_ItemsList;
  std::vector<float> m_offered;
  std::vector<BYTE> m_output;
  ryxcommon::DebugLog m_log;
};

}  // namespace MP3Trans
