#pragma once
// Test pictures for the colour converters: planar 4:2:0 sources with chroma planes of
// ((width + 1) / 2) x ((height + 1) / 2) samples, filled at random or with extreme values.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "media/filters/ConversionFrame.h"

namespace ryxds::testing {

enum class Fill { Random, Zero, Full, Extremes };

inline void FillBytes(std::vector<std::uint8_t>& bytes, Fill fill, std::mt19937& rng) {
  for (std::uint8_t& b : bytes) {
    switch (fill) {
      case Fill::Random:
        b = static_cast<std::uint8_t>(rng());
        break;
      case Fill::Zero:
        b = 0;
        break;
      case Fill::Full:
        b = 255;
        break;
      case Fill::Extremes:  // 0, 1, 254, 255 at random: the clipping edges
        b = static_cast<std::uint8_t>((rng() & 1) ? 255 - (rng() & 1) : (rng() & 1));
        break;
    }
  }
}

struct Planar420 {
  Planar420(int w, int h) : width(w), height(h), y(w * h), u(ChromaWidth() * ChromaHeight()), v(u.size()) {}
  int ChromaWidth() const { return (width + 1) / 2; }
  int ChromaHeight() const { return (height + 1) / 2; }
  void Fill(Fill fill, std::mt19937& rng) {
    FillBytes(y, fill, rng);
    FillBytes(u, fill, rng);
    FillBytes(v, fill, rng);
  }
  // Gradients and rings in studio range, like a camera picture as far as chroma is concerned.
  void FillSmooth() {
    const auto wave = [this](int x, int yy, double scale, double phase) {
      const double r = std::hypot(x - width / 2.0, yy - height / 2.0);
      return 0.5 + 0.45 * std::sin(r / scale + phase) * (0.3 + 0.7 * x / width);
    };
    for (int i = 0; i < height; ++i) {
      for (int x = 0; x < width; ++x) y[width * i + x] = static_cast<std::uint8_t>(16 + 219 * wave(x, i, 14, 0));
    }
    for (int j = 0; j < ChromaHeight(); ++j) {
      for (int c = 0; c < ChromaWidth(); ++c) {
        u[ChromaWidth() * j + c] = static_cast<std::uint8_t>(16 + 224 * wave(2 * c, 2 * j, 30, 1));
        v[ChromaWidth() * j + c] = static_cast<std::uint8_t>(16 + 224 * wave(2 * c, 2 * j, 24, 2));
      }
    }
  }

  // Read from the first row downward (negated distances).
  ConversionFrame TopDown() const {
    ConversionFrame f = Common();
    f.lumaStride = -width;
    f.chromaStride = -ChromaWidth();
    f.y = y.data();
    f.u = u.data();
    f.v = v.data();
    return f;
  }
  // Read from the last row upward (positive distances).
  ConversionFrame BottomUp() const {
    ConversionFrame f = Common();
    f.lumaStride = width;
    f.chromaStride = ChromaWidth();
    f.y = y.data() + width * (height - 1);
    f.u = u.data() + ChromaWidth() * (ChromaHeight() - 1);
    f.v = v.data() + ChromaWidth() * (ChromaHeight() - 1);
    return f;
  }

  int width, height;
  std::vector<std::uint8_t> y, u, v;

 private:
  ConversionFrame Common() const {
    ConversionFrame f;
    f.width = width;
    f.height = height;
    f.chromaWidth = width / 2;
    f.chromaHeight = height / 2;
    return f;
  }
};

// An output picture of rows of stride bytes, with room for planar chroma behind the luma.
struct OutputPicture {
  OutputPicture(int stride, int height) : stride(stride), height(height), bytes(stride * height * 2, 0xA5) {}
  // Planar outputs: chroma behind the luma plane.
  void PreparePlanar(ConversionFrame& f) {
    f.outputChromaStart = bytes.data() + stride * height;
    f.outputChromaPlaneSize = ((stride + 1) / 2) * ((height + 1) / 2);
  }
  const std::uint8_t* Row(int i) const { return bytes.data() + stride * i; }
  int stride, height;
  std::vector<std::uint8_t> bytes;
};

inline constexpr int kOddAndEvenSizes[][2] = {{16, 2}, {2, 2}, {1, 1}, {3, 5}, {7, 4}, {17, 3}, {31, 9},
                                              {33, 6}, {36, 10}, {64, 7}, {95, 11}, {128, 16}};

}  // namespace ryxds::testing
