/*
 * Makes test tones and noise, passes them through the Nellymoser encoder and decoder, and measures
 * how closely the result follows the input. A frame is 256 samples of PCM or 64 bytes of bitstream
 * throughout. EncodeAll and DecodeAll each keep one codec handle for the whole signal and feed it
 * the frames in order. BestDelay tries SnrDb at each lag to find the offset between the input and
 * the decoded signal.
 */
#include "media/encoders/tests/support/NellymoserTestSignals.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "media/encoders/NellymoserCodec.h"

namespace lvtest {

std::vector<int16_t> Tone(int samples, double frequency, double rate, double amplitude) {
  std::vector<int16_t> pcm(samples);
  for (int n = 0; n < samples; ++n) pcm[n] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * n / rate)));
  return pcm;
}

std::vector<int16_t> BandLimitedNoise(int samples, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0, 4000);
  std::vector<int16_t> pcm(samples);
  // Two one-pole sections: a high-pass at about 0.1 and a low-pass at about 0.3 of the rate.
  double low = 0, high = 0, previous = 0;
  for (int n = 0; n < samples; ++n) {
    const double x = white(random);
    // The high-pass works on differences, so a constant input dies away: a steady 1000 gives 500,
    // 250, 125 and so on.
    high = 0.5 * (high + x - previous);
    previous = x;
    // The low-pass moves 60% of the way to its input at each sample.
    low += 0.6 * (high - low);
    // Clamped before the cast, so that a rare large peak saturates.
    pcm[n] = int16_t(std::lround(std::clamp(low * 2, -32768.0, 32767.0)));
  }
  return pcm;
}

std::vector<uint8_t> EncodeAll(const std::vector<int16_t>& pcm) {
  NCI_HANDLE encoder = nullptr;
  nciEncoderCreate(&encoder);
  // A partial frame at the end is dropped: 1000 samples make 3 frames and 192 bytes, which decode
  // to 768 samples.
  const size_t frames = pcm.size() / 256;
  std::vector<uint8_t> packets(frames * 64);
  for (size_t f = 0; f < frames; ++f) {
    NCI_IO_BLOCK io{};
    // The block has one non-const PCM pointer for both directions, hence the cast on the input
    // side.
    io.pPCMBuffer = const_cast<int16_t*>(pcm.data() + f * 256);
    io.pBitstreamBuffer = packets.data() + f * 64;
    io.wBitstreamBufferBytes = 64;
    nciEncodeFrame(encoder, &io);
  }
  nciEncoderDestroy(&encoder);
  return packets;
}

std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& packets) {
  NCI_HANDLE decoder = nullptr;
  nciDecoderCreate(&decoder);
  const size_t frames = packets.size() / 64;
  std::vector<int16_t> pcm(frames * 256);
  for (size_t f = 0; f < frames; ++f) {
    NCI_IO_BLOCK io{};
    io.pPCMBuffer = pcm.data() + f * 256;
    io.pBitstreamBuffer = const_cast<uint8_t*>(packets.data() + f * 64);
    io.wBitstreamBufferBytes = 64;
    nciDecodeFrame(decoder, &io);
  }
  nciDecoderDestroy(&decoder);
  return pcm;
}

std::vector<int16_t> RoundTrip(const std::vector<int16_t>& pcm) { return DecodeAll(EncodeAll(pcm)); }

// Without gain fitting, a perfect copy at half amplitude scores only about 6 dB.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int delay) {
  double signal = 0, noise = 0;
  // With 2560 samples on both sides and a delay of 128, n runs from 256 to 2175.
  for (size_t n = 256; n + delay + 256 < decoded.size() && n + 256 < reference.size(); ++n) {
    const double r = reference[n], d = decoded[n + delay];
    signal += r * r;
    noise += (r - d) * (r - d);
  }
  // The floor on noise keeps identical signals finite. A silent reference or an empty range gives
  // minus infinity, which BestDelay does not pick.
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

int BestDelay(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int maxDelay) {
  int best = 0;
  double bestSnr = -1e9;
  for (int delay = 0; delay <= maxDelay; ++delay) {
    const double snr = SnrDb(reference, decoded, delay);
    // The strict comparison keeps the smallest delay on a tie, and 0 when no delay gives a usable
    // ratio.
    if (snr > bestSnr) bestSnr = snr, best = delay;
  }
  return best;
}

void WriteRaw(const std::string& path, const std::vector<int16_t>& pcm) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t s : pcm) {
    // Low byte first, whatever the host's order: -2 is written as FE FF.
    const char bytes[2] = {char(uint16_t(s) & 0xFF), char(uint16_t(s) >> 8)};
    out.write(bytes, 2);
  }
}

std::vector<int16_t> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An odd last byte is ignored, and a file that can't be opened gives an empty vector.
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t n = 0; n < pcm.size(); ++n) pcm[n] = int16_t(bytes[2 * n] | (bytes[2 * n + 1] << 8));
  return pcm;
}

}  // namespace lvtest
