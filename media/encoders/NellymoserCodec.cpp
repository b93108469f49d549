/*
 * Wraps the frame coder in a handle-based interface with result codes. A handle is created as
 * encoder or decoder, and each call checks its mark, its kind and the I/O block before touching
 * any buffer. A frame call builds a bit stream at the caller's position, runs the coder and stores
 * the new position back, so successive calls continue through the ring.
 */
#include "media/encoders/NellymoserCodec.h"

#include <new>

#include "media/encoders/NellymoserFrame.h"

// The record owns work, 64 floats carried from frame to frame: folded input for an encoder, the
// overlap for a decoder. Only decoding uses signs.
struct NCI_HANDLE_REC {
  uint32_t magic;
  uint8_t kind;
  float* work;
  nellymoser::SignSource signs;
};

namespace {

constexpr uint32_t kMagic = 0xFACE;
constexpr uint8_t kEncoderKind = 10;
constexpr uint8_t kDecoderKind = 11;

uint16_t Create(NCI_HANDLE* handle, uint8_t kind) {
  if (!handle) return NCI_ERR_NULL_POINTER;
  *handle = new (std::nothrow) NCI_HANDLE_REC{kMagic, kind, nullptr, {}};
  if (!*handle) return NCI_ERR_CREATE;
  (*handle)->work = new (std::nothrow) float[64]();
  if (!(*handle)->work) {
    // A half-built record is released and the caller's handle set to null, so failure leaves
    // nothing to destroy.
    delete *handle;
    *handle = nullptr;
    return NCI_ERR_CREATE;
  }
  return NCI_NO_ERROR;
}

uint16_t Destroy(NCI_HANDLE* handle, uint8_t kind) {
  if (!handle || !*handle) return NCI_ERR_NULL_POINTER;
  NCI_HANDLE_REC* h = *handle;
  if (h->magic != kMagic) return NCI_ERR_BAD_HANDLE;
  if (h->kind != kind) return NCI_ERR_WRONG_KIND;
  h->magic = 0;
  h->kind = 0;
  delete[] h->work;
  delete h;
  *handle = nullptr;
  return NCI_NO_ERROR;
}

// The caller supplies the wrong-kind code because encoding and decoding report it differently.
// Both positions are checked even though a call moves only one; a buffer length of zero fails the
// read index test.
uint16_t Check(NCI_HANDLE handle, uint8_t kind, uint16_t wrongKind, const NCI_IO_BLOCK* io) {
  if (!handle || handle->magic != kMagic) return NCI_ERR_BAD_HANDLE;
  if (handle->kind != kind) return wrongKind;
  if (!io) return NCI_ERR_NULL_POINTER;
  if (!io->pBitstreamBuffer) return NCI_ERR_NULL_BITSTREAM;
  if (!io->pPCMBuffer) return NCI_ERR_NULL_PCM;
  if (io->wReadByteIndex >= io->wBitstreamBufferBytes) return NCI_ERR_READ_INDEX;
  if (io->wWriteByteIndex >= io->wBitstreamBufferBytes) return NCI_ERR_WRITE_INDEX;
  if (io->bReadBitIndex > 7) return NCI_ERR_READ_BIT;
  if (io->bWriteBitIndex > 7) return NCI_ERR_WRITE_BIT;
  return NCI_NO_ERROR;
}

}  // namespace

uint16_t nciEncoderCreate(NCI_HANDLE* handle) { return Create(handle, kEncoderKind); }
uint16_t nciDecoderCreate(NCI_HANDLE* handle) { return Create(handle, kDecoderKind); }
uint16_t nciEncoderDestroy(NCI_HANDLE* handle) { return Destroy(handle, kEncoderKind); }
uint16_t nciDecoderDestroy(NCI_HANDLE* handle) { return Destroy(handle, kDecoderKind); }

uint16_t nciEncodeFrame(NCI_HANDLE handle, NCI_IO_BLOCK* io) {
  if (const uint16_t result = Check(handle, kEncoderKind, NCI_ERR_WRONG_KIND, io)) return result;
  nellymoser::NellymoserBitStream stream(io->pBitstreamBuffer, io->wBitstreamBufferBytes, io->wWriteByteIndex,
                                         io->bWriteBitIndex);
  // Reads 256 samples whatever wSamplesInPCMBuffer says, so the PCM buffer must hold that many.
  nellymoser::EncodeFrame(io->pPCMBuffer, handle->work, stream);
  io->wWriteByteIndex = stream.ByteIndex();
  io->bWriteBitIndex = stream.BitIndex();
  return NCI_NO_ERROR;
}

uint16_t nciDecodeFrame(NCI_HANDLE handle, NCI_IO_BLOCK* io) {
  if (const uint16_t result = Check(handle, kDecoderKind, NCI_ERR_NOT_DECODER, io)) return result;
  nellymoser::NellymoserBitStream stream(io->pBitstreamBuffer, io->wBitstreamBufferBytes, io->wReadByteIndex,
                                         io->bReadBitIndex);
  nellymoser::DecodeFrame(stream, handle->work, handle->signs, io->pPCMBuffer);
  io->wReadByteIndex = stream.ByteIndex();
  io->bReadBitIndex = stream.BitIndex();
  io->wSamplesInPCMBuffer = nciFRAME_SAMPLES;
  return NCI_NO_ERROR;
}
