#pragma once
// The decompress messages of Vp6DriverProc: an instance's decoder wrapper runs a registered VP6
// decoder (and, for pictures with alpha, a second one for the alpha plane) into the caller's
// picture, and draws the encoder's own reconstruction for the preview.

#include <cstdint>

#include "codecs/vp6/Vp6CodecInstance.h"
#include "platform/win32/Vfw.h"

namespace vp6 {

// The destination's format code: the RGB kinds by bit count (16-bit bit fields by their masks),
// the YUV FourCCs as they are; 0 for anything else.
std::uint32_t DestinationFormatCode(const BITMAPINFOHEADER& header);

// ICDECOMPRESSEX over whole pictures, as the ICM_DECOMPRESS forms repack their arguments.
ICDECOMPRESSEX WholePictureRecord(DWORD flags, BITMAPINFOHEADER* source, void* sourceData,
                                  BITMAPINFOHEADER* destination, void* destinationData);

LRESULT DecompressGetFormat(const Vp6CodecInstance* instance, const BITMAPINFOHEADER* source,
                            BITMAPINFOHEADER* destination);
LRESULT DecompressQuery(const Vp6CodecInstance* instance, const ICDECOMPRESSEX* record);
LRESULT DecompressBegin(Vp6CodecInstance* instance, const ICDECOMPRESSEX* record);
// One frame; `stream` picks the encoder stream whose reconstruction a preview decoder draws.
LRESULT Decompress(Vp6CodecInstance* instance, const ICDECOMPRESSEX* record, int stream);
LRESULT DecompressEnd(Vp6CodecInstance* instance);

// VP6_GET_PREVIEW_FRAME: `request` is {32-bit stream index, destination data pointer}.
LRESULT PreviewFrame(Vp6CodecInstance* instance, BITMAPINFOHEADER* destination, const void* request);

// The option setters: stored, and given to a running decoder at once.
void SetFixedPostprocLevel(Vp6DecoderWrapper& wrapper, int level);
void SetPendingControl(Vp6DecoderWrapper& wrapper, int id, std::intptr_t value, bool pointer);

}  // namespace vp6
