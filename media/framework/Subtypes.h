#pragma once
// Subtype classes, their bitmap compression codes and bit counts, and FourCC subtypes.
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

bool IsRgbSubtype(REFGUID subtype);
bool IsPackedYuvSubtype(REFGUID subtype);
bool IsPlanarYuvSubtype(REFGUID subtype);
// False for GUID_NULL, the RGB and YUV classes and PCM; true for everything else.
bool IsCompressedSubtype(REFGUID subtype);

// biCompression: 0 (BI_RGB) for RGB, the FourCC for YUV and our codecs, four spaces otherwise.
DWORD SubtypeToCompression(REFGUID subtype);
// biBitCount; 0 for a subtype outside the known ones.
WORD SubtypeToBitCount(REFGUID subtype);

// Data1 = the code (a FourCC or a wave format tag) with the fixed FourCC tail.
constexpr GUID FourccSubtype(DWORD code) { return FourCCGuid(code); }
constexpr GUID FourccSubtype(const char (&code)[5]) { return FourCCGuid(code); }
// True for the fixed FourCC tail, whatever Data1 holds.
bool IsFourccSubtype(REFGUID subtype);

}  // namespace ryxcommon::DS
