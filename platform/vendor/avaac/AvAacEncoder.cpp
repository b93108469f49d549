/*
 * Turns interleaved 16-bit PCM into raw AAC packets through libavcodec. Open builds a context with
 * one frame and one packet, which the later calls reuse. Encode fills and sends the frame, Drain
 * sends the end mark, and both collect the finished packets through Receive. Close frees
 * everything and also serves Open, before a new start and after a failure.
 */
#include "platform/vendor/avaac/AvAacEncoder.h"

#include "platform/vendor/avaac/AvLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace lvvendor {

namespace {

std::string ErrorText(const char* step, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return std::string(step) + ": " + text;
}

}  // namespace

AvAacEncoder::~AvAacEncoder() { Close(); }

bool AvAacEncoder::Open(int sampleRate, int channels, int bitRate, std::string* error) {
  RouteAvLog();
  Close();
  // Each failing step only leaves its text here, so one exit below frees whatever was allocated by
  // then. The caller may pass a null error.
  std::string failure;
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) {
    failure = "libavcodec has no AAC encoder";
  } else if (channels < 1 || channels > 2) {
    failure = "the encoder takes one or two channels";
  } else {
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
      failure = "out of memory";
    } else {
      m_context->sample_fmt = AV_SAMPLE_FMT_FLTP;
      m_context->sample_rate = sampleRate;
      av_channel_layout_default(&m_context->ch_layout, channels);
      m_context->bit_rate = bitRate;
      m_context->profile = FF_PROFILE_AAC_LOW;
      // One tick is one sample, which lets Encode use sample counts as time stamps. The fallback
      // to 1 avoids a zero denominator and leaves it to avcodec_open2 to refuse the rate.
      m_context->time_base = AVRational{1, sampleRate > 0 ? sampleRate : 1};
      // The AudioSpecificConfig goes to the multiplexers, not in front of every frame.
      m_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      int code = avcodec_open2(m_context, codec, nullptr);
      if (code < 0) {
        failure = ErrorText("opening the AAC encoder", code);
      } else {
        // av_frame_get_buffer sizes the planes from the format, sample count and channel layout,
        // so these are set first, for a full frame.
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = sampleRate;
        m_frame->nb_samples = kFrameSamples;
        av_channel_layout_copy(&m_frame->ch_layout, &m_context->ch_layout);
        code = av_frame_get_buffer(m_frame, 0);
        if (code < 0) failure = ErrorText("allocating a frame", code);
      }
    }
  }
  if (failure.empty()) return true;
  Close();
  if (error) *error = failure;
  return false;
}

void AvAacEncoder::Close() {
  // These functions accept null and reset the pointer to null, so Close may run twice or after
  // half an Open, and IsOpen then reports false.
  avcodec_free_context(&m_context);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  m_position = 0;
}

int AvAacEncoder::BitRate() const { return m_context ? static_cast<int>(m_context->bit_rate) : 0; }

std::vector<std::uint8_t> AvAacEncoder::AudioSpecificConfig() const {
  if (!m_context || !m_context->extradata) return {};
  return {m_context->extradata, m_context->extradata + m_context->extradata_size};
}

bool AvAacEncoder::Encode(const std::int16_t* samples, int frames,
                          std::vector<std::vector<std::uint8_t>>* packets) {
  if (!m_context || frames <= 0 || frames > kFrameSamples) return false;
  // The encoder may still hold a reference to the samples of the last call; this gives the frame
  // its own buffer before they are overwritten.
  if (av_frame_make_writable(m_frame) < 0) return false;
  const int channels = m_context->ch_layout.nb_channels;
  for (int channel = 0; channel < channels; ++channel) {
    float* plane = reinterpret_cast<float*>(m_frame->data[channel]);
    // Splits the channels into separate float planes from -1.0 to just below 1.0: 16384 becomes
    // 0.5. In stereo, n = 3 of channel 1 reads samples[7].
    for (int n = 0; n < frames; ++n) plane[n] = samples[n * channels + channel] / 32768.0f;
  }
  m_frame->nb_samples = frames;
  m_frame->pts = m_position;
  m_position += frames;
  if (avcodec_send_frame(m_context, m_frame) < 0) return false;
  return Receive(packets);
}

bool AvAacEncoder::Drain(std::vector<std::vector<std::uint8_t>>* packets) {
  if (!m_context) return false;
  // A null frame marks the end of the stream and makes the encoder release what it still holds.
  if (avcodec_send_frame(m_context, nullptr) < 0) return false;
  return Receive(packets);
}

bool AvAacEncoder::Receive(std::vector<std::vector<std::uint8_t>>* packets) {
  for (;;) {
    const int code = avcodec_receive_packet(m_context, m_packet);
    // Both are normal ends: EAGAIN means the encoder wants more input, EOF that it is fully
    // drained.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return false;
    // The bytes are copied because the unref below gives up the packet's data.
    packets->emplace_back(m_packet->data, m_packet->data + m_packet->size);
    av_packet_unref(m_packet);
  }
}

}  // namespace lvvendor
