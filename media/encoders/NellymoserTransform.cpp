#include "media/encoders/NellymoserTransform.h"

#include <array>
#include <cmath>
#include <complex>

#include "media/encoders/NellymoserTables.h"

namespace nellymoser {
namespace {

constexpr int N = 128;
constexpr int M = 64;
using Complex = std::complex<float>;

struct Rotations {
  std::array<Complex, M> pre;   // exp(-i pi (4n + 1) / 4N)
  std::array<Complex, M> post;  // exp(-i pi k / N)
  std::array<Complex, M / 2> roots;  // exp(-2 pi i j / M)
  std::array<uint8_t, M> reversed;
};

const Rotations& Tables() {
  static const Rotations tables = [] {
    Rotations r{};
    for (int n = 0; n < M; ++n) {
      r.pre[n] = std::polar(1.0f, float(-M_PI * (4 * n + 1) / (4.0 * N)));
      r.post[n] = std::polar(1.0f, float(-M_PI * n / N));
      int rev = 0;
      for (int bit = 0; bit < 6; ++bit) rev |= ((n >> bit) & 1) << (5 - bit);
      r.reversed[n] = uint8_t(rev);
    }
    for (int j = 0; j < M / 2; ++j) r.roots[j] = std::polar(1.0f, float(-2.0 * M_PI * j / M));
    return r;
  }();
  return tables;
}

// Radix-2 decimation in time after a bit-reversal permutation.
void Fft64(std::array<Complex, M>& data, const Rotations& r) {
  std::array<Complex, M> v;
  for (int n = 0; n < M; ++n) v[r.reversed[n]] = data[n];
  for (int size = 2; size <= M; size *= 2) {
    const int half = size / 2, stride = M / size;
    for (int start = 0; start < M; start += size)
      for (int j = 0; j < half; ++j) {
        const Complex t = v[start + j + half] * r.roots[j * stride];
        v[start + j + half] = v[start + j] - t;
        v[start + j] += t;
      }
  }
  data = v;
}

}  // namespace

void DctIV(const float in[N], float out[N], float scale) {
  const Rotations& r = Tables();
  std::array<Complex, M> z;
  for (int n = 0; n < M; ++n) z[n] = Complex(in[2 * n], in[N - 1 - 2 * n]) * r.pre[n];
  Fft64(z, r);
  for (int k = 0; k < M; ++k) {
    const Complex w = z[k] * r.post[k] * scale;
    out[2 * k] = w.real();
    out[N - 1 - 2 * k] = -w.imag();
  }
}

void ForwardMdct(const float foldedFirst[64], const float second[N], float out[N], float foldedSecond[64]) {
  const float* w = SineWindow();
  float u[N];
  // Quarters c and d of the window: u[n] = -c[63 - n] - d[n]; the first half's fold follows.
  for (int n = 0; n < M; ++n) {
    u[n] = -second[63 - n] * w[N + 63 - n] - second[M + n] * w[N + M + n];
    u[M + n] = foldedFirst[n];
  }
  for (int m = 0; m < M; ++m) foldedSecond[m] = second[m] * w[m] - second[127 - m] * w[127 - m];
  DctIV(u, out, 0.125f);
}

void InverseMdct(const float coefficients[N], float overlap[64], float out[N]) {
  const float* w = SineWindow();
  float s[N];
  DctIV(coefficients, s, 1.0f);
  // y[m] = s[m + 64] for m < 64, -s[191 - m] for 64 <= m < 192, -s[m - 192] above; the second
  // half is symmetric about 191.5, so its 64 values y[192..255] carry it.
  for (int n = 0; n < N; ++n) {
    const float y = n < M ? s[n + M] : -s[191 - n];
    const float previous = n < M ? overlap[63 - n] : overlap[n - M];
    out[n] = 0.125f * (w[n] * y + w[N + n] * previous);
  }
  for (int j = 0; j < M; ++j) overlap[j] = -s[j];
}

}  // namespace nellymoser
