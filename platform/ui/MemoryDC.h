#pragma once
// A memory device context with its own bitmap selected (CreateCompatibleDC with a compatible
// bitmap): QPainter draws into the bitmap, and the layer reads it back through the HDC.
#include <QImage>

#include "platform/win32/DeviceContext.h"

class MemoryDC final : public HDC__ {
 public:
  MemoryDC(int width, int height) : bitmap_(width, height, QImage::Format_RGB32) { bitmap_.fill(Qt::black); }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() = default;

  QImage& Bitmap() { return bitmap_; }
  HDC Handle() { return this; }

  DeviceBitmap SelectedBitmap() const override {
    // RGB32 rows are whole pixels without padding.
    return {bitmap_.width(), bitmap_.height(), reinterpret_cast<const DWORD*>(bitmap_.constBits())};
  }

 private:
  QImage bitmap_;
};
