/*
 * Turns timed input samples into fixed frames of 256 PCM values, or one Nellymoser packet each,
 * and delivers every frame in its own buffer. Encoding has to cope with input of arbitrary length:
 * it first completes a frame left over from earlier samples, then encodes whole frames straight
 * from the input, and keeps the rest pending. Decoding takes whole packets only and carries no
 * samples over. Both spread the input's time span over the frames and share the input check and
 * the delivery step. Codec handles live as long as their converter.
 */
#include "media/encoders/NMTransConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace RyxNMTrans {

namespace {

constexpr int kFrame = nciFRAME_SAMPLES;
constexpr LONG kPacketBytes = nciMAX_PACKET_BYTES_ACFR16;
constexpr LONG kPcmFrameBytes = kFrame * 2;

double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

// Serves both directions: encoding reads pcm and writes packet, decoding does the reverse.
NCI_IO_BLOCK PacketBlock(int16_t* pcm, BYTE* packet) {
  NCI_IO_BLOCK io{};
  io.pPCMBuffer = pcm;
  io.pBitstreamBuffer = packet;
  io.wBitstreamBufferBytes = kPacketBytes;
  return io;
}

}  // namespace

Inpin::convert_base::convert_base() {
  m_log.Open("NMtrans.txt", u"Audio\\NellyMoser", false);
  m_timeLog.Open("NMSampleTime.txt", u"Audio\\NMTimes", false);
}

HRESULT Inpin::convert_base::Deliver(IMemInputPin* downstream, IMediaSample* buffer, REFERENCE_TIME start,
                                     REFERENCE_TIME stop, bool discontinuity, double rate) {
  buffer->SetTime(&start, &stop);
  // Allocator buffers are reused, so every property is set again or cleared to keep values from an
  // earlier use from leaking through.
  buffer->SetMediaTime(nullptr, nullptr);
  buffer->SetMediaType(nullptr);
  buffer->SetPreroll(FALSE);
  buffer->SetSyncPoint(TRUE);
  buffer->SetDiscontinuity(discontinuity);
  const HRESULT hr = downstream->Receive(buffer);
  m_log.Printf("NM Out- st=%f et=%f", Seconds(start), Seconds(stop));
  m_timeLog.Printf("Actual   st=%8f et=%8f\n   Expected et=%8f\n   Diff in end time=%8f\n", Seconds(start),
                   Seconds(stop), Seconds(start) + kFrame / rate, Seconds(stop) - (Seconds(start) + kFrame / rate));
  return hr;
}

HRESULT Inpin::convert_base::ReadInput(IMediaSample* sample, BYTE** data, LONG* length, REFERENCE_TIME* start,
                                       REFERENCE_TIME* stop) {
  sample->GetPointer(data);
  *length = sample->GetActualDataLength();
  // Anything but S_OK is refused, including the success code for a sample that has a start time
  // but no stop time.
  if (sample->GetTime(start, stop) != S_OK) return VFW_E_SAMPLE_TIME_NOT_SET;
  m_log.Printf("%s arrived: st=%f et=%f len_in=%d", InputName(), Seconds(*start), Seconds(*stop),
               static_cast<int>(*length));
  return *start < *stop ? S_OK : VFW_E_START_TIME_AFTER_END;
}

// ---- PCM to Nellymoser ----

Inpin::convert_pcm::convert_pcm(DWORD rate)
    : m_rate(rate), m_duration(static_cast<LONGLONG>(kFrame / static_cast<double>(rate) * 10000000.0)) {
  nciEncoderCreate(&m_encoder);
}

Inpin::convert_pcm::~convert_pcm() { nciEncoderDestroy(&m_encoder); }

void Inpin::convert_pcm::reset() {
  m_len = 0;
  // A negative start marks that no time is held. That works because convert moves negative starts
  // up to 0 before storing them.
  m_start_time = m_stop_time = -1;
}

void Inpin::convert_pcm::KeepPending(const int16_t* samples, int count, REFERENCE_TIME start, REFERENCE_TIME stop) {
  // Callers come here with less than a frame left, so count stays below 256 and fits m_pending.
  std::memmove(m_pending, samples, static_cast<size_t>(count) * sizeof(int16_t));
  m_len = count;
  m_start_time = start;
  m_stop_time = stop;
}

HRESULT Inpin::convert_pcm::EncodeAndDeliver(const int16_t* samples, IMemInputPin* downstream, IMediaSample* buffer,
                                             REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity) {
  BYTE* data = nullptr;
  // The size is checked before encoding, since the encoder writes a full packet into the buffer.
  if (FAILED(buffer->GetPointer(&data)) || !data || buffer->GetSize() < kPacketBytes) return E_UNEXPECTED;
  NCI_IO_BLOCK io = PacketBlock(const_cast<int16_t*>(samples), data);
  nciEncodeFrame(m_encoder, &io);
  buffer->SetActualDataLength(kPacketBytes);
  return Deliver(downstream, buffer, start, stop, discontinuity, m_rate);
}

HRESULT Inpin::convert_pcm::convert(IMediaSample* sample, IMemInputPin* downstream, IMemAllocator* allocator) {
  if (!downstream || !allocator) return S_FALSE;
  BYTE* data = nullptr;
  LONG length = 0;
  REFERENCE_TIME start = 0, stop = 0;
  if (HRESULT hr = ReadInput(sample, &data, &length, &start, &stop); hr != S_OK) return hr;
  // An odd last byte is no sample.
  const int16_t* in = reinterpret_cast<const int16_t*>(data);
  int n = data ? length / 2 : 0;
  if (n <= 0) return S_OK;

  if (start < 0) {
    // Rounds up so that no kept value lies before 0. A start of -10500 at 8000 Hz is 8.4 values,
    // so 9 are dropped.
    const LONGLONG drop = static_cast<LONGLONG>(std::ceil(Seconds(-start) * m_rate));
    // A sample lying wholly before 0 is dropped whole.
    if (drop >= n) return S_OK;
    in += drop;
    n -= static_cast<int>(drop);
    start = 0;
  }

  // Too little for a frame, so it is only stored. The start time stays that of the oldest pending
  // value.
  if (m_len + n < kFrame) {
    std::memcpy(m_pending + m_len, in, static_cast<size_t>(n) * sizeof(int16_t));
    m_len += n;
    if (m_start_time < 0) m_start_time = start;
    m_stop_time = stop;
    return S_OK;
  }

  bool discontinuity = sample->IsDiscontinuity() == S_OK;
  ComPtr<IMediaSample> buffer;
  // If this fails, pending values are kept and only the current sample is lost.
  HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  // After a failure the rest of the sample is dropped and nothing stays pending.
  auto fail = [this](HRESULT error) {
    reset();
    return error;
  };

  if (m_len > 0) {
    // With 100 values pending, 156 are taken. The check above guarantees that the input holds that
    // many.
    const int take = kFrame - m_len;
    std::memcpy(m_pending + m_len, in, static_cast<size_t>(take) * sizeof(int16_t));
    in += take;
    n -= take;
    REFERENCE_TIME packetStop;
    // The end depends on what is left. With nothing left it is the sample's stop; with less than a
    // frame it is counted back from stop, so 80 values at 8000 Hz put it 100000 units earlier.
    // With more, it is one nominal frame after the start, capped at stop.
    if (n == 0)
      packetStop = stop;
    else if (n < kFrame)
      packetStop = stop - static_cast<REFERENCE_TIME>(n / m_rate * 10000000.0);
    else
      packetStop = std::min(m_start_time + m_duration, stop);
    hr = EncodeAndDeliver(m_pending, downstream, buffer, m_start_time, packetStop, discontinuity);
    buffer.Reset();
    if (FAILED(hr)) return fail(hr);
    // Only the first packet made from a sample carries its discontinuity.
    discontinuity = false;
    if (n < kFrame) {
      KeepPending(in, n, packetStop, stop);
      return S_OK;
    }
    hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return fail(hr);
    start = packetStop;
  }

  const REFERENCE_TIME s0 = start;
  // Time per value comes from the sample's own span, not the nominal rate. At least one full frame
  // remains here, so n is not zero.
  const double d = static_cast<double>(stop - start) / n;
  LONGLONG k = 0;
  for (;;) {
    n -= kFrame;
    REFERENCE_TIME packetStop = stop;
    if (n > 0) {
      k += kFrame;
      // Computed from the running total k rather than from the last packet, so rounding does not
      // add up. For 768 values over 0 to 960000, the ends are 320000, 640000 and then stop itself.
      packetStop = std::min(static_cast<REFERENCE_TIME>(static_cast<double>(k) * d + static_cast<double>(s0)), stop);
    }
    hr = EncodeAndDeliver(in, downstream, buffer, start, packetStop, discontinuity);
    buffer.Reset();
    if (FAILED(hr)) return fail(hr);
    in += kFrame;
    discontinuity = false;
    start = packetStop;
    // The remainder, possibly empty, waits for the next sample and keeps the end of the last
    // packet as its start.
    if (n < kFrame) {
      KeepPending(in, n, start, stop);
      m_log.Printf("PCM consumed.\n");
      return S_OK;
    }
    hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return fail(hr);
  }
}

// ---- Nellymoser to PCM ----

Inpin::convert_nellymoser::convert_nellymoser(DWORD rate) : m_rate(rate) { nciDecoderCreate(&m_decoder); }

Inpin::convert_nellymoser::~convert_nellymoser() { nciDecoderDestroy(&m_decoder); }

HRESULT Inpin::convert_nellymoser::convert(IMediaSample* sample, IMemInputPin* downstream, IMemAllocator* allocator) {
  if (!downstream || !allocator) return S_FALSE;
  BYTE* data = nullptr;
  LONG length = 0;
  REFERENCE_TIME start = 0, stop = 0;
  if (HRESULT hr = ReadInput(sample, &data, &length, &start, &stop); hr != S_OK) return hr;
  // Negative starts are refused instead of trimmed, as encoded packets cannot be cut at a sample.
  if (start < 0) return VFW_E_START_TIME_AFTER_END;
  // Only whole packets can be decoded.
  if (!data || length <= 0 || length % kPacketBytes) return VFW_E_SAMPLE_REJECTED;
  // A length of 192 bytes gives 3 packets, each covering a third of the time span.
  const int m = length / kPacketBytes;
  const double d = static_cast<double>(stop - start) / m;
  bool discontinuity = sample->IsDiscontinuity() == S_OK;
  REFERENCE_TIME packetStart = start;
  for (int i = 1; i <= m; ++i) {
    ComPtr<IMediaSample> buffer;
    HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* out = nullptr;
    // The decoder writes 512 bytes, so a smaller buffer is refused first.
    if (FAILED(buffer->GetPointer(&out)) || !out || buffer->GetSize() < kPcmFrameBytes) return E_UNEXPECTED;
    NCI_IO_BLOCK io = PacketBlock(reinterpret_cast<int16_t*>(out), data + (i - 1) * kPacketBytes);
    nciDecodeFrame(m_decoder, &io);
    buffer->SetActualDataLength(kPcmFrameBytes);
    const REFERENCE_TIME packetStop =
        i == m ? stop : static_cast<REFERENCE_TIME>(i * d + static_cast<double>(start));
    hr = Deliver(downstream, buffer, packetStart, packetStop, discontinuity, m_rate);
    // Stops at the first failure. Packets already delivered stay delivered and the rest of the
    // sample is dropped.
    if (FAILED(hr)) return hr;
    discontinuity = false;
    packetStart = packetStop;
  }
  return S_OK;
}

}  // namespace RyxNMTrans
