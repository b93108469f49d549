/*
 * Manages records that describe caller-owned picture memory; the Picture functions return 0 on
 * success and a negative code otherwise. PictureCreate allocates a record and marks it valid, the
 * set and get functions refuse a record without that mark, and PictureDestroy ends its life. The
 * pixel memory is only pointed to, never allocated or freed here.
 */
#include "codecs/vp6/PictureRecord.h"

#include <new>

namespace vp6 {
namespace {

// A null record gives -3, one without the valid flag -2.
int Check(const PictureRecord* p) {
  if (!p) return -3;
  return (p->flags & kPictureValid) ? 0 : -2;
}

void Store(int* out, int value) {
  if (out) *out = value;
}

}  // namespace

bool InterfaceVersionAccepted(std::uint32_t version) {
  // The lowest byte is ignored: 0x060001FF passes, 0x06000200 does not.
  return (version >> 24) == 6 && ((version >> 16) & 0xff) == 0 && ((version >> 8) & 0xff) <= 1;
}

int PictureCreate(PictureRecord** out, std::uint8_t* data, int width, int height, int stride, std::uint32_t version) {
  // Both failures return before *out is written.
  if (!InterfaceVersionAccepted(version)) return -9;
  auto* p = new (std::nothrow) PictureRecord{};
  if (!p) return -5;
  p->version = version;
  p->data = data;
  p->width = width;
  p->height = height;
  p->stride = stride;
  p->cropWidth = static_cast<std::int16_t>(width);
  p->cropHeight = static_cast<std::int16_t>(height);
  p->flags = kPictureValid | kPictureCreated;
  *out = p;
  return 0;
}

int PictureSetData(PictureRecord* p, std::uint8_t* data) {
  if (const int rc = Check(p)) return rc;
  p->data = data;
  return 0;
}

int PictureSetCrop(PictureRecord* p, int x, int y, int width, int height) {
  if (const int rc = Check(p)) return rc;
  const auto keep = [](std::int16_t& field, int value) {
    if (value >= 0) field = static_cast<std::int16_t>(value);
  };
  keep(p->cropX, x);
  keep(p->cropY, y);
  keep(p->cropWidth, width);
  keep(p->cropHeight, height);
  return 0;
}

int PictureGetCrop(const PictureRecord* p, int* x, int* y, int* width, int* height) {
  if (const int rc = Check(p)) return rc;
  Store(x, p->cropX);
  Store(y, p->cropY);
  Store(width, p->cropWidth);
  Store(height, p->cropHeight);
  return 0;
}

int PictureGetLayout(const PictureRecord* p, std::uint8_t** data, int* width, int* height, int* stride) {
  if (const int rc = Check(p)) return rc;
  if (data) *data = p->data;
  Store(width, p->width);
  Store(height, p->height);
  Store(stride, p->stride);
  return 0;
}

int PictureDestroy(PictureRecord* p) {
  if (!p) return -3;
  p->flags &= ~kPictureValid;
  p->data = nullptr;
  // A record without the created flag is only invalidated and stays with its owner.
  if (p->flags & kPictureCreated) delete p;
  return 0;
}

}  // namespace vp6
