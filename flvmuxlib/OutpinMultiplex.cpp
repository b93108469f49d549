// The multiplexing half of the output pin: admission of both inputs, the dequeues that turn
// samples into tag bodies, the interleaving of the two queues and the stream's start and end.
#include <algorithm>
#include <cstring>

#include "flvmuxlib/Filter.h"
#include "flvmuxlib/Outpin.h"
#include "platform/dshow/GraphInterfaces.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;
using ryxcommon::ExecutionTimer;
using RyxFlvSDK::IFlvMuxNotifySink;
using RyxFlvSDK::tPacket;

namespace {

constexpr char kApply0[] = "Exception Caught.[void apply(func_t f)]";
constexpr char kApply1[] = "Exception Caught.[void apply(func1_t f, long arg1)]";
constexpr long kQueueMaxEvent = EC_USER + 1;
constexpr long kWrongTimestampEvent = EC_USER + 3;
constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr uint32_t kNellymoserPacket = 64;

double Seconds(int64_t time) { return double(time) / 1e7; }

// The result of GetTime is not looked at; a sample that carries no time counts as starting at 0.
int64_t StartOf(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  return start;
}

BYTE* DataOf(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  return data;
}

}  // namespace

// Packets.

uint32_t Outpin::PacketTime(int64_t start) const { return uint32_t(uint64_t(start / 10000)) + m_timeoffset; }

// The packet borrows the data pointer. It points into m_body or a sample's buffer, which is reused
// or released soon after, so the handler can rely on it only during the call. Without a handler
// the packet is dropped.
void Outpin::Deliver(int32_t kind, int32_t codec, const uint8_t* data, uint32_t size, uint32_t timestamp) {
  if (!m_handler) return;
  tPacket packet{kind, codec, data, int32_t(size), timestamp};
  (*m_handler)(packet);
}

// One high-water mark serves audio and video together, since both go into the same output. After
// 400000, another 400000 passes and 390000 fails without moving the mark. Callers still remove and
// count a sample that fails; they just don't deliver it.
bool Outpin::PassesBackwardCheck(int64_t start) {
  if (start < m_last_out_reftime) {
    m_log.Printf("Backward timestamp[%f] found.", Seconds(start));
    return false;
  }
  m_last_out_reftime = start;
  return true;
}

void Outpin::NoteTaken(int64_t start, bool keyFrame) {
  // Times are in 100 ns units, and the integer division drops the fraction of a millisecond:
  // 333667 becomes 33.
  const double ms = double(start / 10000);
  m_metadata->SetNumber("lasttimestamp", ms);
  if (keyFrame) m_metadata->SetNumber("lastkeyframetimestamp", ms);
  // Taking the maximum means that a sample with an earlier time can't shorten the duration.
  m_duration = std::max(m_duration, Seconds(start));
}

int64_t Outpin::FrameDuration() const {
  const VIDEOINFOHEADER* format = m_owner->VideoPin().Format();
  // Without a usable frame time a frame counts as half a second. SettleAudioTail uses the value to
  // place the end of the last frame.
  return format && format->AvgTimePerFrame > 0 ? format->AvgTimePerFrame : 5'000'000;
}

// Measured from the first start to the last start, so the last sample's own length is not
// included. Fewer than two samples, or times that run backward, give 0.
double Outpin::Span(const SampleQueue& queue) {
  if (queue.size() < 2) return 0.0;
  const int64_t span = StartOf(queue.back()) - StartOf(queue.front());
  return span < 0 ? 0.0 : Seconds(span);
}

void Outpin::CheckQueueMax(const SampleQueue& queue, double maximum, const char* text) {
  // The flag latches: the event goes out once, and later samples are discarded on admission until
  // initialize_stream clears it. A span exactly equal to the maximum doesn't trip it.
  if (m_max_buffer_reached || Span(queue) <= maximum) return;
  m_log.Printf(text, maximum);
  m_max_buffer_reached = true;
  NotifyGraph(kQueueMaxEvent);
}

void Outpin::NotifyGraph(long code) { m_owner->NotifyGraph(code, 0, 0); }

// Admission.

HRESULT Outpin::EnqVideo(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // The lock is held through queueing, interleaving and delivery, so the packet handler and the
  // sink notifications run on the caller's thread with the filter locked.
  FilterLock lock(m_owner);
  if (Stopped()) return VFW_E_WRONG_STATE;
  if (!m_have_video) return VFW_E_SAMPLE_REJECTED;
  if (m_video_eos) return VFW_E_SAMPLE_REJECTED_EOS;
  if (m_video_flushing) return S_FALSE;
  if (sample->IsPreroll() == S_OK) return S_OK;

  const BYTE* data = DataOf(sample);
  const LONG length = sample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);

  // Whichever input delivers first fixes the time offset for both. The offset has to be in place
  // before EmitPlaceholder, which uses it as the timestamp.
  if (!m_first_packet_seen) {
    m_timeoffset = m_video_first_offset;
    m_first_packet_seen = true;
    EmitPlaceholder();
    m_log.Printf("First video packet received at Mux. Hence timeoffset is %u", m_timeoffset);
  }
  // A leading zero byte is the AVC packet type of a decoder configuration. Such a sample skips the
  // timestamp, key frame and buffer tests below, because the frames after it can't be decoded
  // without it. It just waits in the queue; the next admitted sample sets the dequeue going.
  if (m_video_kind == VideoKind::kH264 && length > 0 && data[0] == 0) {
    sample->AddRef();
    m_video_samples.push_back(sample);
    m_log.Printf("EnqSpclVideo :Enqueuing AVCDecoder config. st=%.6f et=%.6f", Seconds(start), Seconds(stop));
    return S_OK;
  }
  if (m_wrong_timestamp) {
    m_log.Printf("Warning! Ignoring video[%.6f] sample.", Seconds(start));
    return S_OK;
  }
  // The count covers consecutive negative samples. With a threshold of 25, 26 of them are dropped
  // one by one and the next sample raises the event and is dropped too, whatever its own time.
  // From then on the latch above discards the input until the stream is initialized again.
  if (double(m_neg_video_count) > m_neg_video_threshold) {
    m_log.Printf("Warning! Sending[%.6f] Wrong timestamp notification.", Seconds(start));
    NotifyGraph(kWrongTimestampEvent);
    m_wrong_timestamp = true;
    return S_OK;
  }
  if (start < 0) {
    m_log.Printf("Warning! Video with negative timestamp[%.6f] dropped.", Seconds(start));
    ++m_neg_video_count;
    return S_OK;
  }
  // One sample with a valid time ends the run, so scattered negative times never add up to the
  // event.
  m_neg_video_count = 0;
  // The video stream begins with a key frame.
  if (m_video_reftime == kUnset && sample->IsSyncPoint() != S_OK) return S_OK;
  if (m_max_buffer_reached) {
    m_log.Printf("EnqVideo :MaxBufferReached. Ingoreing video sample.");
    return S_OK;
  }
  if (m_video_reftime == kUnset || !m_video_started) {
    Notify([](IFlvMuxNotifySink* sink) { sink->OnVideoEncodingStarted(); }, kApply0);
    // The first frame is stretched back to zero while its stop time is kept: 2000000 to 2400000
    // becomes 0 to 2400000. Later frames keep their times.
    if (start > 0) {
      start = 0;
      sample->SetTime(&start, &stop);
    }
    // The frame may have to wait in the queue for audio. Setting the clock now, not at the
    // dequeue, lets the delta frames that follow pass the key frame test above.
    m_video_reftime = 0;
    m_video_started = true;
  }
  // The queue holds its own reference, which the dequeue gives back.
  sample->AddRef();
  m_video_samples.push_back(sample);
  m_log.Printf("EnqVideo :Start Added st=%f, et=%f m_video_reftime =%f m_audio_reftime=%f", Seconds(start),
               Seconds(stop), Seconds(m_video_reftime), Seconds(m_audio_reftime));
  ExecutionTimer timer(m_log, "EndVideo :Processing Time");
  // The sample that exceeds the limit is already queued and stays there; the ones after it are
  // refused.
  CheckQueueMax(m_video_samples, m_video_queue_max, "Video Queue Max[%f] reached.");
  // With audio connected, frames wait until the interleaver can place them. Video alone goes out
  // at once.
  if (m_have_audio) {
    Interleave();
  } else {
    while (!m_video_samples.empty()) DeqVidFrame();
  }
  m_log.Printf("EnqVideo :End  vsize=%d[%.2f], asize=%d[%.2f]", int(m_video_samples.size()), Span(m_video_samples),
               int(m_audio_samples.size()), Span(m_audio_samples));
  return S_OK;
}

HRESULT Outpin::EnqAudio(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  FilterLock lock(m_owner);
  if (Stopped()) return VFW_E_WRONG_STATE;
  if (!m_have_audio) return VFW_E_SAMPLE_REJECTED;
  if (m_audio_eos) return VFW_E_SAMPLE_REJECTED_EOS;
  if (m_audio_flushing) return S_FALSE;
  // Audio has no use for preroll: such a sample is discarded, as on the video input.
  if (sample->IsPreroll() == S_OK) return S_OK;
  if (m_max_buffer_reached) {
    m_log.Printf("EnqAudio :MaxBufferReached. Ingoreing audio sample.");
    return S_OK;
  }
  if (!m_first_packet_seen) {
    m_timeoffset = m_audio_first_offset;
    m_first_packet_seen = true;
    EmitPlaceholder();
    m_log.Printf("First audio packet received at Mux. Hence timeoffset is %u", m_timeoffset);
  }
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  m_log.Printf("EnqAudio :Start Added st=%f, et=%f m_video_reftime =%f m_audio_reftime=%f", Seconds(start),
               Seconds(stop), Seconds(m_video_reftime), Seconds(m_audio_reftime));
  if (m_wrong_timestamp) {
    m_log.Printf("Warning! Ignoring audio[%.6f] sample.", Seconds(start));
    return S_OK;
  }
  // Audio has a fixed limit where video's depends on the frame rate: 31 negative samples in a row
  // are dropped and the next one raises the event.
  if (m_neg_audio_count > 30) {
    m_log.Printf("Warning! Sending Wrong timestamp[%.6f] notification.", Seconds(start));
    NotifyGraph(kWrongTimestampEvent);
    m_wrong_timestamp = true;
    return S_OK;
  }
  if (start < 0) {
    m_log.Printf("Warning! audio with negative timestamp[%.6f] dropped.", Seconds(start));
    ++m_neg_audio_count;
    return S_OK;
  }
  m_neg_audio_count = 0;
  ExecutionTimer timer(m_log, "EnqAudio :Processing Time");
  // A backward sample is moved to 5 ms after the previous start and given a length of 5 ms. With
  // the last start at 1000000, one arriving at 900000 becomes 1050000 to 1100000. The corrected
  // start is the new reference, so a run of such samples advances in 5 ms steps. Equal times are
  // left alone.
  if (m_last_audio_in > start) {
    m_log.Printf("Audio with Backward timestamp[%f] found.", Seconds(start));
    start = m_last_audio_in + 50000;
    stop = m_last_audio_in + 100000;
    sample->SetTime(&start, &stop);
    m_log.Printf("Audio timestamp corrected. st=%f et=%f", Seconds(start), Seconds(stop));
  }
  m_last_audio_in = start;

  const LONG length = sample->GetActualDataLength();
  const auto started = [&] { Notify([](IFlvMuxNotifySink* sink) { sink->OnAudioEncodingStarted(); }, kApply0); };
  switch (m_audio_kind) {
    case AudioKind::kAac:
      if (m_audio_reftime == kUnset) {
        if (m_ascHeaderLength == 0) m_log.Printf("AAC stream started without an AudioSpecificConfig.");
        // The decoder needs the configuration before any raw frame, so it is sent directly and not
        // through the queue. The second byte 0x00 marks it as configuration; DeqOneAudioSample
        // writes 0x01 there for raw frames.
        m_body.assign({m_owner->AudioPin().Flags(), 0x00});
        m_body.insert(m_body.end(), m_ascHeader, m_ascHeader + m_ascHeaderLength);
        Deliver(tPacket::kAudio, 5, m_body.data(), uint32_t(m_body.size()), m_timeoffset);
        // Leaving the unset state makes sure the configuration and the start notification go out
        // once.
        m_audio_reftime = start;
        started();
      }
      break;
    case AudioKind::kNellymoser:
      // The dequeues count packets by dividing by 64, so a partial packet would upset the count:
      // 128 bytes pass, 100 are dropped.
      if (length < LONG(kNellymoserPacket) || length % kNellymoserPacket != 0) {
        m_log.Printf("Nellymoser sample of %d bytes dropped: not whole 64-byte packets.", int(length));
        return S_OK;
      }
      if (m_audio_reftime == kUnset) {
        m_audio_reftime = start;
        started();
      }
      break;
    case AudioKind::kMp3:
      if (m_audio_reftime == kUnset) {
        started();
        m_audio_reftime = start;
      }
      break;
    case AudioKind::kPcm:
      // The PCM clock counts whole blocks. For 16-bit stereo a block is 4 bytes, so 4096 bytes
      // pass and 4098 are dropped.
      if (length % m_owner->AudioPin().Wave().nBlockAlign != 0) {
        m_log.Printf("PCM sample of %d bytes dropped: not whole blocks.", int(length));
        return S_OK;
      }
      if (m_audio_reftime == kUnset) {
        if (stop <= 0) return S_OK;
        started();
        m_audio_byte_offset = 0;
        // The first sample's start anchors the PCM clock. From here packet times come from the
        // number of blocks sent, not from the times of later samples.
        m_audio_reftime = m_pcm_start = start;
        m_pcm_blocks = 0;
      }
      break;
    case AudioKind::kNone:
      return VFW_E_SAMPLE_REJECTED;
  }
  sample->AddRef();
  m_audio_samples.push_back(sample);
  if (m_have_video) {
    Interleave();
  } else if (m_audio_kind == AudioKind::kPcm) {
    AudioOnlyDequeue();
  } else {
    while (!m_audio_samples.empty()) m_audio_kind == AudioKind::kNellymoser ? DeqNMAudioFrm() : DeqAudioPacket();
  }
  m_log.Printf("EnqAudio: End vsize=%d[%.2f], asize=%d[%.2f]", int(m_video_samples.size()), Span(m_video_samples),
               int(m_audio_samples.size()), Span(m_audio_samples));
  // Checked after the dequeue, so this measures just the audio that is still waiting for video.
  CheckQueueMax(m_audio_samples, m_audio_queue_max, "Audio Queue Max[%f] reached.");
  return S_OK;
}

// Dequeues.

void Outpin::DeqVidFrame() {
  // The queue must not be empty; callers test that. The sample stays queued until its data has
  // been delivered.
  IMediaSample* sample = m_video_samples.front();
  const int64_t start = StartOf(sample);
  m_video_reftime = start;
  m_stats.SetVideoTime(start);
  const bool key = sample->IsSyncPoint() == S_OK;
  const LONG length = sample->GetActualDataLength();
  BYTE* data = DataOf(sample);
  // This runs for a decoder configuration too: it can advance the mark, but it is delivered
  // whatever the result.
  const bool passes = PassesBackwardCheck(start);
  const bool h264 = m_video_kind == VideoKind::kH264;
  const BYTE codecId = m_owner->VideoPin().CodecId();
  const bool decoderConfig = h264 && length > 0 && data[0] == 0;

  // The high four bits give the frame type, 1 for key and 2 for inter, and the low bits the codec:
  // an H.264 key frame starts with 0x17, an inter frame with 0x27. A configuration is sent as key
  // whether or not it is a sync point. Codecs 4 and 5 take a second byte for the VP6 adjustment.
  uint8_t header[2] = {BYTE(codecId | (key || decoderConfig ? 0x10 : 0x20)), m_owner->VideoPin().Vp6Adjustment()};
  const LONG headerSize = (codecId == 4 || codecId == 5) ? 2 : 1;
  const uint32_t bodySize = uint32_t(length + headerSize);
  // The header goes into the prefix the allocator keeps in front of the payload; a sample from an
  // allocator without one is copied instead of written in front of its buffer.
  const uint8_t* body;
  if (m_owner->VideoPin().NotifiedPrefix() >= headerSize) {
    std::memcpy(data - headerSize, header, size_t(headerSize));
    body = data - headerSize;
  } else {
    m_body.assign(header, header + headerSize);
    m_body.insert(m_body.end(), data, data + length);
    body = m_body.data();
  }

  // A configuration is not a picture, so it leaves before the metadata, the frame information and
  // the statistics are updated.
  if (decoderConfig) {
    Deliver(tPacket::kVideo, 1, body, bodySize, PacketTime(start));
    m_video_samples.pop_front();
    sample->Release();
    m_log.Printf("DeqVidFrame:End[SpclVideoMsg] st=%f", Seconds(start));
    return;
  }
  m_log.Printf("DeqVidFrame:Start st=%f", Seconds(start));
  // The frame counts as taken even when the backward check keeps it from being delivered.
  NoteTaken(start, key);
  // A frame without payload is one the encoder dropped.
  if (passes && length > 0) Deliver(tPacket::kVideo, h264 ? 1 : 2, body, bodySize, PacketTime(start));
  SendFrameInfo(start);
  m_stats.AddVideoFrame(start, bodySize, length > 0);
  if (length == 0) Notify([](IFlvMuxNotifySink* sink) { sink->OnVideoFrameDropped(); }, kApply0);
  // Released last, because the delivered body may lie inside the sample's own buffer.
  m_video_samples.pop_front();
  sample->Release();
  m_log.Printf("DeqVidFrame:End");
}

// Shared end of the audio dequeues. The caller must have built the body in m_body and set
// m_audio_reftime beforehand.
void Outpin::DeliverAudio(const char* name, int64_t start, int32_t codec, int64_t countedBytes) {
  m_log.Printf("%s: m_audio_reftime=%f m_audio_samples.size =%d", name, Seconds(m_audio_reftime),
               int(m_audio_samples.size()));
  const bool passes = PassesBackwardCheck(start);
  NoteTaken(start, false);
  if (passes) Deliver(tPacket::kAudio, codec, m_body.data(), uint32_t(m_body.size()), PacketTime(start));
  m_stats.AddAudioPacket(start, countedBytes, countedBytes * 8);
  m_stats.SetAudioTime(m_audio_reftime);
}

// Releasing may hand the buffer back to its allocator, so callers copy the data into m_body first.
void Outpin::PopAudio() {
  m_audio_samples.front()->Release();
  m_audio_samples.pop_front();
}

void Outpin::DeqOneAudioSample(const char* name, int32_t codec, bool aacRaw) {
  m_log.Printf("%s:Start", name);
  IMediaSample* sample = m_audio_samples.front();
  const int64_t start = StartOf(sample);
  m_audio_reftime = start;
  const BYTE* data = DataOf(sample);
  m_body.assign({m_owner->AudioPin().Flags()});
  if (aacRaw) m_body.push_back(0x01);
  m_body.insert(m_body.end(), data, data + sample->GetActualDataLength());
  PopAudio();
  DeliverAudio(name, start, codec, int64_t(m_body.size()));
  m_log.Printf("%s: final m_audio_reftime=%f a_size=%d", name, Seconds(m_audio_reftime), int(m_audio_samples.size()));
  m_log.Printf("%s:End", name);
}

void Outpin::DeqAACAudioFrms() { DeqOneAudioSample("DeqAACAudioFrms", 5, true); }
void Outpin::DeqMP3AudioFrms() { DeqOneAudioSample("DeqMP3AudioFrms", 4, false); }
void Outpin::DeqNMAudioFrm() { DeqOneAudioSample("DeqNMAudioFrm", 3, false); }

void Outpin::DeqNMAudioFrms() {
  m_log.Printf("DeqNMAudioFrms:Start");
  // The whole group is stamped with the start of its first sample, read before that sample is
  // popped.
  const int64_t start = StartOf(m_audio_samples.front());
  m_audio_reftime = start;
  m_body.assign({m_owner->AudioPin().Flags()});
  const int wanted = m_owner->AudioPin().PacketsPerBody();
  int packets = 0;
  // Samples are taken whole, so a body can exceed the wanted number: with 4 wanted and 3 packets
  // per sample, it holds 6. A queue that runs dry gives a shorter body.
  while (packets < wanted && !m_audio_samples.empty()) {
    IMediaSample* sample = m_audio_samples.front();
    const LONG length = sample->GetActualDataLength();
    const BYTE* data = DataOf(sample);
    m_body.insert(m_body.end(), data, data + length);
    packets += int(length / kNellymoserPacket);
    PopAudio();
  }
  // The subtraction keeps the flags byte out of the byte count.
  DeliverAudio("DeqNMAudioFrms", start, 0, int64_t(m_body.size()) - 1);
  m_log.Printf("DeqNMAudioFrms: final m_audio_reftime=%f a_size=%d", Seconds(m_audio_reftime),
               int(m_audio_samples.size()));
  m_log.Printf("DeqNMAudioFrms:End");
}

void Outpin::DeqAudioPacket() {
  switch (m_audio_kind) {
    case AudioKind::kAac: DeqAACAudioFrms(); break;
    case AudioKind::kMp3: DeqMP3AudioFrms(); break;
    case AudioKind::kNellymoser: DeqNMAudioFrms(); break;
    case AudioKind::kPcm: DeqPcmBlocks(-1); break;
    case AudioKind::kNone: ReleaseAudio(); break;
  }
}

int64_t Outpin::PcmClock() const {
  const DWORD rate = m_owner->AudioPin().Wave().nSamplesPerSec;
  // Computed from the total number of blocks, so rounding doesn't pile up from packet to packet.
  // At 44100 Hz, 1024 blocks put the clock 232199 units after the start, and 44100 blocks exactly
  // 10000000.
  return m_pcm_start + m_pcm_blocks * kUnitsPerSecond / rate;
}

int64_t Outpin::QueuedPcmBlocks() const {
  // Starts below zero to leave out the part of the front sample that has already been sent. With
  // 400 bytes used, two samples of 1000 bytes and 4-byte blocks, 1600 bytes or 400 blocks remain.
  int64_t bytes = -int64_t(m_audio_byte_offset);
  for (IMediaSample* sample : m_audio_samples) bytes += sample->GetActualDataLength();
  return bytes / m_owner->AudioPin().Wave().nBlockAlign;
}

// Cuts a packet of the given number of blocks across sample borders; a negative number takes
// everything queued. With 4-byte blocks, 300 blocks use up a 1000-byte sample and 200 bytes of the
// next, and m_audio_byte_offset remembers the 200 for the next cut.
void Outpin::DeqPcmBlocks(int64_t blocks) {
  const WORD blockAlign = m_owner->AudioPin().Wave().nBlockAlign;
  int64_t wanted = blocks < 0 ? QueuedPcmBlocks() * blockAlign : blocks * blockAlign;
  // Read before the block count grows, so the packet is stamped with the time of its first block.
  const int64_t start = PcmClock();
  m_body.assign({m_owner->AudioPin().Flags()});
  while (wanted > 0 && !m_audio_samples.empty()) {
    IMediaSample* sample = m_audio_samples.front();
    const LONG length = sample->GetActualDataLength();
    const BYTE* data = DataOf(sample);
    const int64_t take = std::min<int64_t>(wanted, length - m_audio_byte_offset);
    m_body.insert(m_body.end(), data + m_audio_byte_offset, data + m_audio_byte_offset + take);
    m_audio_byte_offset += int32_t(take);
    wanted -= take;
    if (m_audio_byte_offset >= length) {
      PopAudio();
      m_audio_byte_offset = 0;
    }
  }
  // Counts what was really copied, less the flags byte, so a queue that ran short moves the clock
  // by no more than the audio sent.
  m_pcm_blocks += int64_t(m_body.size() - 1) / blockAlign;
  // For PCM the audio clock therefore stands at the end of the packet, while the other codecs set
  // it to the packet's start.
  m_audio_reftime = PcmClock();
  DeliverAudio("DeqPcmBlocks", start, 1, int64_t(m_body.size()));
}

void Outpin::AudioOnlyDequeue() {
  // One packet per queued sample.
  const WORD blockAlign = m_owner->AudioPin().Wave().nBlockAlign;
  while (!m_audio_samples.empty())
    DeqPcmBlocks((m_audio_samples.front()->GetActualDataLength() - m_audio_byte_offset) / blockAlign);
}

void Outpin::ReleaseAudio() {
  while (!m_audio_samples.empty()) PopAudio();
  // The offset belongs to the front sample and means nothing once that sample is gone.
  m_audio_byte_offset = 0;
}

void Outpin::ReleaseQueues() {
  for (IMediaSample* sample : m_video_samples) sample->Release();
  m_video_samples.clear();
  ReleaseAudio();
}

// Interleaving.

void Outpin::Interleave() {
  while (!m_video_samples.empty()) {
    // Choosing an order takes a sample from both sides. With no audio queued, video waits, unless
    // audio has ended and there is nothing left to wait for.
    if (m_audio_samples.empty()) {
      if (m_audio_eos)
        while (!m_video_samples.empty()) DeqVidFrame();
      break;
    }
    // False means that more audio is needed before the front frame can go; the next admitted
    // sample or an end of stream tries again.
    if (!InterleaveStep()) break;
  }
  // Once video has ended and its queue is drained, the audio left over is fitted to the last
  // frame.
  if (m_video_samples.empty() && m_video_eos && m_audio_reftime != kUnset && !m_audio_samples.empty())
    SettleAudioTail();
}

bool Outpin::InterleaveStep() {
  const int64_t vt = StartOf(m_video_samples.front());
  const int64_t at = StartOf(m_audio_samples.front());
  switch (m_audio_kind) {
    case AudioKind::kAac:
    case AudioKind::kMp3:
      // Equal times favour video.
      vt <= at ? DeqVidFrame() : DeqAudioPacket();
      return true;
    case AudioKind::kNellymoser: {
      m_log.Printf("inside deque_frames_nellymoser_audio");
      if (vt <= at) {
        m_log.Printf("deque_frames_nellymoser_audio-->if(vt[%f] <= at[%f])", Seconds(vt), Seconds(at));
        DeqVidFrame();
        return true;
      }
      m_log.Printf("deque_frames_nellymoser_audio-->if(vt[%f] > at[%f])", Seconds(vt), Seconds(at));
      // No more packets will come, so the last group may be shorter than a full body.
      if (m_audio_eos) {
        m_log.Printf("deque_frames_nellymoser_audio-->else if (m_audio_eos)");
        DeqNMAudioFrms();
        return true;
      }
      int64_t packets = 0;
      for (IMediaSample* sample : m_audio_samples) packets += sample->GetActualDataLength() / kNellymoserPacket;
      // Waits until the queue can fill a whole body.
      if (packets < m_owner->AudioPin().PacketsPerBody()) {
        m_log.Printf("deque_frames_nellymoser_audio: as empty, returning.");
        return false;
      }
      DeqNMAudioFrms();
      return true;
    }
    case AudioKind::kPcm: {
      // PCM is compared by its running clock, not by the front sample's time, because that sample
      // may be partly used.
      const int64_t clock = PcmClock();
      if (vt <= clock) {
        DeqVidFrame();
        return true;
      }
      // The number of blocks that fit before the frame: at 48000 Hz a frame 100000 units (10 ms)
      // after the clock leaves room for 480.
      const int64_t blocks = int64_t(m_owner->AudioPin().Wave().nSamplesPerSec) * (vt - clock) / kUnitsPerSecond;
      // Less than one block of audio before the frame: the frame goes first, so a cut is never empty.
      if (blocks == 0) {
        DeqVidFrame();
        return true;
      }
      const int64_t queued = QueuedPcmBlocks();
      // While audio is still arriving, a cut must leave some audio queued, so a queue that holds
      // exactly the needed blocks waits as well.
      if (!m_audio_eos && queued <= blocks) return false;
      DeqPcmBlocks(std::min(blocks, queued));
      return true;
    }
    case AudioKind::kNone: break;
  }
  DeqVidFrame();
  return true;
}

// Sends the audio that belongs under the last video frame and discards the rest. With that frame
// at 100000000 and 400000 per frame, dequeuing goes on while the audio clock is below 100400000.
void Outpin::SettleAudioTail() {
  const int64_t limit = m_video_reftime + FrameDuration();
  if (m_audio_kind == AudioKind::kMp3) {
    if (StartOf(m_audio_samples.front()) < limit) {
      while (m_audio_reftime < limit && !m_audio_samples.empty()) DeqMP3AudioFrms();
      // MP3 beyond the limit stays queued until audio ends too; for the other codecs the rest is
      // released at once.
      if (m_audio_eos) ReleaseAudio();
    } else {
      ReleaseAudio();
    }
    return;
  }
  if (m_video_reftime >= 0) {
    while (m_audio_reftime < limit && !m_audio_samples.empty()) {
      if (m_audio_kind == AudioKind::kAac) {
        DeqAACAudioFrms();
      } else if (m_audio_kind == AudioKind::kNellymoser) {
        DeqNMAudioFrm();
      } else {
        const int64_t rate = m_owner->AudioPin().Wave().nSamplesPerSec;
        // Rounded up so that the cut reaches the limit: a gap of 100 units at 48000 Hz still gives
        // one block. The minimum of 1 keeps the loop moving and avoids a negative count, which
        // DeqPcmBlocks takes to mean the whole queue.
        const int64_t blocks = (rate * (limit - PcmClock()) + kUnitsPerSecond - 1) / kUnitsPerSecond;
        DeqPcmBlocks(std::max<int64_t>(blocks, 1));
      }
    }
  }
  ReleaseAudio();
}

// End of stream and flushing.

HRESULT Outpin::VideoEndOfStream() {
  FilterLock lock(m_owner);
  // A repeated call returns before the counter, so an input is counted down once.
  if (m_video_eos) return S_FALSE;
  // m_eos holds the number of connected inputs that are still running. The one that brings it to
  // zero passes the end of stream downstream.
  --m_eos;
  // If no frame was ever taken, the clock is set to zero so that the audio tail is measured
  // against one frame from the start.
  if (m_video_reftime == kUnset) m_video_reftime = 0;
  // Must be set before Interleave, which settles the audio tail only when it sees this flag.
  m_video_eos = true;
  if (m_have_audio) Interleave();
  Notify([](IFlvMuxNotifySink* sink) { sink->OnVideoEncodingStopped(); }, kApply0);
  // Unset only now, since the interleaving above needs the last frame's time. It also keeps
  // SendEncodingStoppedNotification from announcing the video stop a second time.
  m_video_reftime = kUnset;
  if (m_eos == 0 && m_connected) m_connected->EndOfStream();
  return S_OK;
}

HRESULT Outpin::AudioEndOfStream() {
  FilterLock lock(m_owner);
  if (m_audio_eos) return S_FALSE;
  --m_eos;
  m_audio_eos = true;
  // With the audio flag set, frames that were waiting for more audio can now go out.
  if (m_have_video) Interleave();
  // The stop is announced only for audio that had started.
  if (m_audio_reftime != kUnset) {
    Notify([](IFlvMuxNotifySink* sink) { sink->OnAudioEncodingStopped(); }, kApply0);
    m_audio_reftime = kUnset;
  }
  if (m_eos == 0 && m_connected) m_connected->EndOfStream();
  return S_OK;
}

HRESULT Outpin::VideoBeginFlush() {
  FilterLock lock(m_owner);
  while (!m_video_samples.empty()) DeqVidFrame();
  // Set after the queued frames have been delivered; EnqVideo answers S_FALSE until VideoEndFlush.
  m_video_flushing = true;
  return S_OK;
}

HRESULT Outpin::VideoEndFlush() {
  FilterLock lock(m_owner);
  m_video_flushing = false;
  return S_OK;
}

HRESULT Outpin::AudioBeginFlush() {
  FilterLock lock(m_owner);
  // MP3 and AAC stay queued: the interleaver takes them with the video that follows.
  if (m_audio_kind == AudioKind::kPcm) AudioOnlyDequeue();
  if (m_audio_kind == AudioKind::kNellymoser)
    while (!m_audio_samples.empty()) DeqNMAudioFrm();
  m_audio_flushing = true;
  return S_OK;
}

HRESULT Outpin::AudioEndFlush() {
  FilterLock lock(m_owner);
  m_audio_flushing = false;
  return S_OK;
}

// Stream start and end.

void Outpin::initialize_stream() {
  m_log.Printf("initialize_stream: start.");
  Notify([](IFlvMuxNotifySink* sink) { sink->OnSessionStarted(); }, kApply0);
  // Samples left from an earlier run are released undelivered.
  ReleaseQueues();
  m_video_reftime = m_audio_reftime = kUnset;
  m_last_out_reftime = m_last_audio_in = 0;
  m_video_eos = m_audio_eos = m_video_flushing = m_audio_flushing = m_video_started = false;
  m_max_buffer_reached = m_wrong_timestamp = m_first_packet_seen = false;
  m_neg_video_count = m_neg_audio_count = 0;
  // Stands when the video format gives no frame rate; BuildMetadata, called further down, replaces
  // it otherwise.
  m_neg_video_threshold = 15.0;
  m_audio_byte_offset = 0;
  m_pcm_start = m_pcm_blocks = 0;
  // The first offsets are cleared too, so a value takes effect only if it is set after this point
  // and before the first sample is admitted.
  m_timeoffset = m_video_first_offset = m_audio_first_offset = 0;
  m_stats.Reset();
  m_frameInfoGate.Reset();
  m_timecodes.Clear();

  const InpinVideo& video = m_owner->VideoPin();
  const InpinAudio& audio = m_owner->AudioPin();
  m_have_video = video.IsConnected();
  m_have_audio = audio.IsConnected();
  m_eos = int32_t(m_have_video) + int32_t(m_have_audio);
  // Codec id 7 is H.264 in FLV; the other ids share the kFlv path.
  m_video_kind = !m_have_video ? VideoKind::kNone : video.CodecId() == 7 ? VideoKind::kH264 : VideoKind::kFlv;
  switch (audio.Kind()) {
    case InpinAudio::Codec::kPcm: m_audio_kind = AudioKind::kPcm; break;
    case InpinAudio::Codec::kMp3: m_audio_kind = AudioKind::kMp3; break;
    case InpinAudio::Codec::kAac: m_audio_kind = AudioKind::kAac; break;
    case InpinAudio::Codec::kNellymoser: m_audio_kind = AudioKind::kNellymoser; break;
    case InpinAudio::Codec::kNone: m_audio_kind = AudioKind::kNone; break;
  }
  BuildMetadata();
  // Sent after the record is built, so entries a sink adds in response are not wiped by
  // BuildMetadata.
  Notify([](IFlvMuxNotifySink* sink) { sink->OnStreamInitialized(); }, kApply0);
  m_log.Printf("initialize_stream: end.");
}

void Outpin::finalize_stream() {
  m_log.Printf("finalize_stream: start.");
  // With both inputs marked as ended, Interleave no longer holds samples back to wait for more.
  m_audio_eos = m_video_eos = true;
  if (m_have_video) {
    if (m_have_audio) Interleave();
    if (m_video_kind == VideoKind::kH264) {
      // A key frame tag with codec 7, AVC packet type 2 for end of sequence, and a composition
      // time of zero in three bytes.
      static constexpr uint8_t kEndOfSequence[] = {0x17, 0x02, 0x00, 0x00, 0x00};
      // After the video's end of stream its clock is unset: the sequence ends at the last packet.
      const int64_t at = m_video_reftime != kUnset ? m_video_reftime : m_last_out_reftime;
      Deliver(tPacket::kVideo, 1, kEndOfSequence, sizeof(kEndOfSequence), PacketTime(at));
    }
  }
  const int32_t channel = m_channel;
  // Must come before the record is cleared below, so that the sink can still read the final
  // metadata.
  Notify([channel](IFlvMuxNotifySink* sink) { sink->OnWriteMetadata(channel); }, kApply1);
  m_log.Printf("SendWriteMetadataNotification: end.");
  SendEncodingStoppedNotification();
  m_metadata->Clear();
  m_log.Printf("finalize_stream: end.");
}

void Outpin::SendEncodingStoppedNotification() {
  m_log.Printf("SendEncodingStoppedNotification: start.");
  // A clock that is already unset means that the input never started or that its end of stream has
  // announced the stop.
  if (m_audio_reftime != kUnset) Notify([](IFlvMuxNotifySink* sink) { sink->OnAudioEncodingStopped(); }, kApply0);
  if (m_video_reftime != kUnset) Notify([](IFlvMuxNotifySink* sink) { sink->OnVideoEncodingStopped(); }, kApply0);
  Notify([](IFlvMuxNotifySink* sink) { sink->OnSessionStopped(); }, kApply0);
  m_log.Printf("SendEncodingStoppedNotification: end.");
}

}  // namespace RyxFlvMux
