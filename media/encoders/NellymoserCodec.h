#pragma once

#include <cstdint>

// The system's Nellymoser codec: 256 mono 16-bit samples become one 64-byte packet and back.
// Plain calls with 16-bit result codes; each handle is used by one thread at a time.

constexpr int nciFRAME_SAMPLES = 256;
constexpr int nciMAX_PACKET_BYTES_ACFR16 = 64;

enum : uint16_t {
  NCI_NO_ERROR = 0,
  NCI_ERR_CREATE = 6000,
  NCI_ERR_BAD_HANDLE = 6100,
  NCI_ERR_WRONG_KIND = 6110,
  NCI_ERR_NOT_DECODER = 6115,
  NCI_ERR_NULL_PCM = 6125,
  NCI_ERR_NULL_BITSTREAM = 6130,
  NCI_ERR_READ_BIT = 6135,
  NCI_ERR_WRITE_BIT = 6140,
  NCI_ERR_READ_INDEX = 6145,
  NCI_ERR_WRITE_INDEX = 6150,
  NCI_ERR_NULL_POINTER = 6170,
};

// The PCM side and the packet bit buffer of one call. The bit buffer is a ring: a byte index
// that reaches wBitstreamBufferBytes wraps to 0.
struct NCI_IO_BLOCK {
  int16_t* pPCMBuffer;
  uint16_t wSamplesInPCMBuffer;
  uint8_t* pBitstreamBuffer;
  uint16_t wBitstreamBufferBytes;
  uint16_t wReadByteIndex;
  uint8_t bReadBitIndex;
  uint16_t wWriteByteIndex;
  uint8_t bWriteBitIndex;
};

struct NCI_HANDLE_REC;
using NCI_HANDLE = NCI_HANDLE_REC*;

uint16_t nciEncoderCreate(NCI_HANDLE* handle);
uint16_t nciDecoderCreate(NCI_HANDLE* handle);
uint16_t nciEncoderDestroy(NCI_HANDLE* handle);
uint16_t nciDecoderDestroy(NCI_HANDLE* handle);
uint16_t nciEncodeFrame(NCI_HANDLE handle, NCI_IO_BLOCK* io);
uint16_t nciDecodeFrame(NCI_HANDLE handle, NCI_IO_BLOCK* io);
