// The MP3 encoder kit over LAME: constant bit rate, the input rate kept, no Info/Xing frame and
// no ID3 tags, so the output is audio frames only.
#include <lame/lame.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/vendor/mp3senc/Mp3FrameHeader.h"
#include "platform/vendor/mp3senc/Mp3sEnc.h"

struct Mp3sEncoder {
  lame_global_flags* lame = nullptr;
  int channels = 0;
  int blockSize = 0;       // interleaved values of one frame
  long long consumed = 0;  // interleaved values taken since open
  std::vector<std::uint8_t> pending;  // encoded bytes not yet handed out
  std::vector<std::uint8_t> scratch;
};

namespace {

// LAME's quality setting (0 best, 9 fastest): its recommended speed and quality balance.
constexpr int kLameQuality = 5;

bool LayerThreeRate(int rate) {
  for (int allowed : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
    if (rate == allowed) return true;
  return false;
}

// The whole frames at the front of `pending` that fit `capacity`; a frame that is not whole yet
// (or a byte run that is no frame) stays behind.
std::size_t WholeFrames(const std::vector<std::uint8_t>& pending, std::size_t capacity) {
  std::size_t taken = 0;
  Mp3FrameHeader header{};
  while (ParseMp3FrameHeader(pending.data() + taken, pending.size() - taken, &header) &&
         taken + std::size_t(header.length) <= std::min(pending.size(), capacity))
    taken += std::size_t(header.length);
  return taken;
}

// Moves the whole frames at the front of the encoder's pending bytes to output; their length.
int TakeWholeFrames(Mp3sEncoder* encoder, int capacity, std::uint8_t* output) {
  const std::size_t taken = WholeFrames(encoder->pending, std::size_t(capacity));
  std::copy_n(encoder->pending.begin(), taken, output);
  encoder->pending.erase(encoder->pending.begin(), encoder->pending.begin() + std::ptrdiff_t(taken));
  return int(taken);
}

}  // namespace

const char* mp3sEncGetVersion() { return get_lame_version(); }

const char* mp3sEncGetDate() { return __DATE__; }

int mp3sEncOpen(Mp3sEncoder** encoder, int rate, int bitRate, int channels, int mode) {
  if (!encoder) return MP3SENC_ERR_ARGUMENT;
  *encoder = nullptr;
  if (!LayerThreeRate(rate) || bitRate <= 0 || (channels != 1 && channels != 2) || mode != 0)
    return MP3SENC_ERR_SETTINGS;
  auto* created = new (std::nothrow) Mp3sEncoder;
  if (!created) return MP3SENC_ERR_MEMORY;
  created->lame = lame_init();
  if (!created->lame) {
    delete created;
    return MP3SENC_ERR_MEMORY;
  }
  lame_global_flags* lame = created->lame;
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, bitRate / 1000);
  lame_set_quality(lame, kLameQuality);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  if (lame_init_params(lame) < 0 || lame_get_out_samplerate(lame) != rate) {
    lame_close(lame);
    delete created;
    return MP3SENC_ERR_SETTINGS;
  }
  created->channels = channels;
  created->blockSize = lame_get_framesize(lame) * channels;
  *encoder = created;
  return MP3SENC_OK;
}

int mp3sEncGetBlockSize(Mp3sEncoder* encoder, int* values) {
  if (!encoder || !values) return MP3SENC_ERR_ARGUMENT;
  *values = encoder->blockSize - int(encoder->consumed % encoder->blockSize);
  return MP3SENC_OK;
}

int mp3sEncInfo(Mp3sEncoder* encoder, Mp3sEncInfo* info) {
  if (!encoder || !info) return MP3SENC_ERR_ARGUMENT;
  info->nSampleRate = lame_get_out_samplerate(encoder->lame);
  info->nChannels = encoder->channels;
  info->nBitRate = lame_get_brate(encoder->lame) * 1000;
  info->nFrameSamples = lame_get_framesize(encoder->lame);
  return MP3SENC_OK;
}

int mp3sEncEncode(Mp3sEncoder* encoder, const float* input, int* offered, int* wantedNext, int capacity,
                  std::uint8_t* output, int* written) {
  if (!encoder || !offered || !wantedNext || !written || *offered < 0 || capacity < 0 || (*offered > 0 && !input) ||
      (capacity > 0 && !output))
    return MP3SENC_ERR_ARGUMENT;
  *written = 0;
  const int samples = *offered / encoder->channels;
  if (samples > 0) {
    // LAME's own bound on the bytes one call may produce.
    encoder->scratch.resize(std::size_t(samples) * 5 / 4 + 7200);
    int bytes;
    if (encoder->channels == 2) {
      bytes = lame_encode_buffer_interleaved_ieee_float(encoder->lame, input, samples, encoder->scratch.data(),
                                                        int(encoder->scratch.size()));
    } else {
      bytes = lame_encode_buffer_ieee_float(encoder->lame, input, input, samples, encoder->scratch.data(),
                                            int(encoder->scratch.size()));
    }
    if (bytes < 0) return MP3SENC_ERR_ENCODE;
    encoder->pending.insert(encoder->pending.end(), encoder->scratch.begin(), encoder->scratch.begin() + bytes);
    encoder->consumed += static_cast<long long>(samples) * encoder->channels;
  }
  *offered -= samples * encoder->channels;
  *written = TakeWholeFrames(encoder, capacity, output);
  return mp3sEncGetBlockSize(encoder, wantedNext);
}

int mp3sEncFlush(Mp3sEncoder* encoder, int capacity, std::uint8_t* output, int* written) {
  if (!encoder || !written || capacity < 0 || (capacity > 0 && !output)) return MP3SENC_ERR_ARGUMENT;
  *written = 0;
  // LAME's bound on what a flush writes.
  encoder->scratch.resize(7200);
  const int bytes = lame_encode_flush(encoder->lame, encoder->scratch.data(), int(encoder->scratch.size()));
  if (bytes < 0) return MP3SENC_ERR_ENCODE;
  encoder->pending.insert(encoder->pending.end(), encoder->scratch.begin(), encoder->scratch.begin() + bytes);
  *written = TakeWholeFrames(encoder, capacity, output);
  return MP3SENC_OK;
}

int mp3sEncClose(Mp3sEncoder* encoder) {
  if (!encoder) return MP3SENC_ERR_ARGUMENT;
  lame_close(encoder->lame);
  delete encoder;
  return MP3SENC_OK;
}
