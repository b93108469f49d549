/*
 * Turns 16-bit PCM samples into MP3 frames and sends each frame downstream with its own times.
 * Receive opens the encoder when there is none, queues an item holding the sample's times and
 * feeds the values in; Walk splits the encoder's output into frames, and DeliverFrame stamps each
 * from the front item. m_nSamplesNext ties the steps together: it is the number of values the
 * encoder wants next, and Queue reads it to see how much of a begun frame is missing. The class
 * has no lock, so callers must keep its calls apart.
 */
#include "media/encoders/MP3TransEncoding.h"

#include <algorithm>
#include <cstring>

#include "platform/com/ComPtr.h"
#include "platform/vendor/mp3senc/Mp3FrameHeader.h"

namespace MP3Trans {

namespace {

constexpr int kMinimumBuffer = 2048;

double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

}  // namespace

Encoding::Encoding() : m_output(kOutputCapacity) { m_log.Open("Mp3trans.txt", u"Audio\\Mp3", false); }

Encoding::~Encoding() { Release(); }

void Encoding::Reset() {
  Release();
  m_nSamplesNext = 0;
  m_MP3FrameSize = 0;
  m_lastStart = 0;
  m_lastStop = 0;
  m_openFailureLogged = false;
  m_ItemsList.clear();
}

// May be called repeatedly, as the handle is cleared after closing. The item list stays; Reset is
// what empties it.
void Encoding::Release() {
  if (m_encoder) mp3sEncClose(m_encoder);
  m_encoder = nullptr;
  m_offered.clear();
}

HRESULT Encoding::Drain(IMemInputPin* downstream, IMemAllocator* allocator) {
  if (!m_encoder) return S_OK;
  int written = 0;
  const int result = mp3sEncFlush(m_encoder, kOutputCapacity, m_output.data(), &written);
  if (result != MP3SENC_OK) m_log.Printf("MP3s Encoder flush failed with %d\n", result);
  bool discontinuity = false;
  const HRESULT hr = written > 0 ? Walk(m_output.data(), written, discontinuity, downstream, allocator) : S_OK;
  // Comes after Walk because the flushed frames still take their times from the item list that
  // Reset clears. It runs even when a delivery failed.
  Reset();
  return hr;
}

bool Encoding::Open(const OutputFormat& format) {
  m_log.Printf("*********** MP3s Encoder V%s (%s)******************************\n", mp3sEncGetVersion(),
               mp3sEncGetDate());
  int result = mp3sEncOpen(&m_encoder, format.rate, format.bitRate, format.channels, 0);
  if (result == MP3SENC_OK) {
    result = mp3sEncGetBlockSize(m_encoder, &m_nSamplesNext);
    if (result != MP3SENC_OK) Release();
  }
  if (result != MP3SENC_OK) {
    // Retried at every sample, so logged once per start.
    if (!m_openFailureLogged)
      m_log.Printf("MP3s Encoder open failed with %d: rate %d Hz, %d channels, %d bit/s\n", result, format.rate,
                   format.channels, format.bitRate);
    m_openFailureLogged = true;
    m_encoder = nullptr;
    return false;
  }
  // The block size asked for at opening serves as the size of a whole frame, counted like the
  // input in single 16-bit values.
  m_MP3FrameSize = m_nSamplesNext;
  m_channels = format.channels;
  m_rate = format.rate;
  Mp3sEncInfo info{};
  mp3sEncInfo(m_encoder, &info);
  m_log.Printf("MP3s Encoder Settings:");
  m_log.Printf("\tEncoding Channels:%d", format.channels);
  m_log.Printf("\tBit bit rate:%f kBit/s", format.bitRate / 1000.0);
  m_log.Printf("\tOutput sampling rate:%d Hz", info.nSampleRate);
  return true;
}

void Encoding::Queue(REFERENCE_TIME start, REFERENCE_TIME stop, int n) {
  int previous = 0;
  if (!m_ItemsList.empty()) {
    // The values still missing from a frame the encoder has begun.
    previous = m_nSamplesNext < m_MP3FrameSize ? m_nSamplesNext : 0;
    // With a frame size of 2304 and 304 values missing, a sample of 300 gets no item, while one of
    // 2000 gets an item that records 304 as belonging to the earlier frame.
    if (previous >= n) return;  // this sample only completes an earlier item's frame
  }
  m_ItemsList.push_back(Item::Make(start, stop, n, previous, m_MP3FrameSize, m_rate, m_channels));
}

HRESULT Encoding::Receive(IMediaSample* sample, const OutputFormat& format, IMemInputPin* downstream,
                          IMemAllocator* allocator) {
  ryxcommon::ExecutionTimer timer(m_log, "Processing Time");
  bool discontinuity = sample->IsDiscontinuity() == S_OK;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Counts values over all channels: 4608 bytes are 2304 values, or 1152 per channel in stereo.
  const int n = sample->GetActualDataLength() / 2;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  // Opening has to come before Queue, which uses the frame size, rate and channels set there. If
  // it fails, this sample is lost and the next one tries again.
  if (!m_encoder && !Open(format)) return S_FALSE;
  Queue(start, stop, n);
  m_log.Printf("PCM arrived: st=%f et=%f len_in=%d", Seconds(start), Seconds(stop), n);

  const int16_t* values = reinterpret_cast<const int16_t*>(data);
  int taken = 0;
  for (int round = 1;; ++round) {
    m_log.Printf("PCM[%d]In- sample needed:%d", round, m_nSamplesNext);
    // Values the encoder left over (part of a sample frame) stay in front of the next ones, so
    // every round makes progress.
    if (taken < n) {
      const int take = std::min(m_nSamplesNext, n - taken);
      m_nSamplesNext = take;
      // Scales to floats from -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384 becomes
      // 0.5.
      for (int i = 0; i < take; ++i) m_offered.push_back(values[taken + i] / 32768.0f);
      taken += take;
    }
    int count = int(m_offered.size()), wanted = 0, written = 0;
    const int result =
        mp3sEncEncode(m_encoder, m_offered.data(), &count, &wanted, kOutputCapacity, m_output.data(), &written);
    // What was offered and the rest of this sample are given up, but the encoder stays open for
    // the next sample.
    if (result != MP3SENC_OK) {
      m_log.Printf("MP3s Encoder encode failed with %d on %d values\n", result, int(m_offered.size()));
      m_offered.clear();
      return S_FALSE;
    }
    // On return count holds the values left unused, which are the last ones offered. If 2304 were
    // offered and 2 are left, the first 2302 are erased.
    m_offered.erase(m_offered.begin(), m_offered.end() - count);
    m_nSamplesNext = wanted;
    if (written > 0) {
      const HRESULT hr = Walk(m_output.data(), written, discontinuity, downstream, allocator);
      if (hr != S_OK) return hr;
    }
    if (taken >= n) {
      if (written == 0) {
        m_log.Printf("PCM[%d] Encoded Successfully.", round);
        m_log.Printf("Data: nInputSamplesLeft=%d,m_nSamplesNext=%d", count, m_nSamplesNext);
      }
      m_log.Printf("PCM consumed.");
      return S_OK;
    }
  }
}

HRESULT Encoding::Walk(const BYTE* data, int length, bool& discontinuity, IMemInputPin* downstream,
                       IMemAllocator* allocator) {
  int at = 0;
  while (length - at >= 5) {
    Mp3FrameHeader header{};
    // A header that cannot be parsed, a different rate or a frame longer than the remaining bytes
    // ends the walk. The remaining bytes are dropped and the result is still S_OK.
    if (!ParseMp3FrameHeader(data + at, size_t(length - at), &header) || header.rate != m_rate ||
        header.length > length - at)
      break;
    // Tested only when there is a frame to send, so an unconnected output does not matter while
    // the encoder is still filling up.
    if (!downstream || !allocator) return S_FALSE;
    const HRESULT hr = DeliverFrame(data + at, header.length, header.samples, discontinuity, downstream, allocator);
    if (hr != S_OK) return hr;
    at += header.length;
  }
  return S_OK;
}

HRESULT Encoding::DeliverFrame(const BYTE* frame, int length, int frameSamples, bool& discontinuity,
                               IMemInputPin* downstream, IMemAllocator* allocator) {
  ComPtr<IMediaSample> buffer;
  // This can wait until a buffer comes free; decommitting the allocator ends the wait.
  HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* target = nullptr;
  buffer->GetPointer(&target);
  // Even a short frame needs a buffer of the minimum size. Returning here leaves the item and its
  // times untouched.
  if (buffer->GetSize() < std::max(kMinimumBuffer, length)) return E_OUTOFMEMORY;
  std::memcpy(target, frame, size_t(length));
  buffer->SetActualDataLength(length);

  Item* item = m_ItemsList.empty() ? nullptr : &m_ItemsList.front();
  REFERENCE_TIME start = item ? item->m_Mp3StartTime : m_lastStop;
  // A frame of 1152 samples at 44100 Hz lasts 261224 units, with the fraction cut off.
  REFERENCE_TIME stop = start + REFERENCE_TIME(double(frameSamples) / m_rate * 1e7);
  // The item's start moves on to this frame's end, so its next frame follows without a gap. Once
  // the list is empty, m_lastStop carries the times on in the same way.
  if (item) item->m_Mp3StartTime = stop;
  m_lastStop = stop;
  buffer->SetTime(&start, &stop);
  buffer->SetMediaTime(nullptr, nullptr);
  buffer->SetMediaType(nullptr);
  buffer->SetPreroll(FALSE);
  buffer->SetSyncPoint(TRUE);
  buffer->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  // Cleared through the reference, so only the first frame delivered from an input sample carries
  // the mark.
  discontinuity = false;
  hr = downstream->Receive(buffer.get());
  buffer = nullptr;
  ++m_framesOut;
  m_log.Printf("MP3[%d]Out- st=%f et=%f len=%d", m_framesOut, Seconds(start), Seconds(stop), length);
  if (FAILED(hr)) {
    m_log.Printf("Receive Failed!");
    return hr;
  }
  // The item goes once all its frames are out, and the next frame takes its start from the
  // following item. The pointer must not be used after this.
  if (item && ++item->m_Mp3FramesOutput >= item->m_Mp3Frames) m_ItemsList.pop_front();
  // A backward start is only logged, as the frame has already gone out. m_lastStart keeps the
  // highest start, so later frames are still compared with that.
  if (start < m_lastStart)
    m_log.Printf("MP3[%d]Out with Backward timestamp- st=%f et=%f len=%d", m_framesOut, Seconds(start), Seconds(stop),
                 length);
  else
    m_lastStart = start;
  return S_OK;
}

}  // namespace MP3Trans
