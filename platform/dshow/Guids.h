/*
 * Defines the GUIDs by which media types, formats and pin categories are told apart, as
 * compile-time constants. Four-character codes and wave format tags go through FourCCGuid, which
 * places them in Data1 ahead of a fixed tail; values outside that pattern are parsed from their
 * text.
 */
#pragma once
// Media type, subtype, format and pin category GUIDs with their Windows values.
#include "platform/com/Guid.h"

// The FourCC subtype rule: Data1 holds the code (four characters in memory order, or a wave
// format tag) and the rest is the fixed tail 0000-0010-8000-00AA00389B71.
constexpr GUID FourCCGuid(DWORD code) {
  return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The first character lands in the lowest byte: 'Y', 'U', 'Y', '2' gives 0x32595559. Casting to
// BYTE first keeps a negative char from sign-extending over the other bytes, and widening to DWORD
// before the shift keeps the top byte out of a sign bit.
constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
         static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// The array reference takes four characters plus the terminator, so a literal of another length
// doesn't compile. "vids" gives Data1 0x73646976; case matters, as the bytes are used unchanged.
constexpr GUID FourCCGuid(const char (&code)[5]) {
  return FourCCGuid(MAKEFOURCC(code[0], code[1], code[2], code[3]));
}

inline constexpr GUID MEDIATYPE_Video = FourCCGuid("vids");
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid("auds");
inline constexpr GUID MEDIATYPE_Interleaved = FourCCGuid("iavs");
inline constexpr GUID MEDIATYPE_Stream = GuidFromText("{E436EB83-524F-11CE-9F53-0020AF0BA770}");

inline constexpr GUID MEDIASUBTYPE_None = GuidFromText("{E436EB8E-524F-11CE-9F53-0020AF0BA770}");
// These seven RGB subtypes differ only in Data1, which runs from E436EB78 to E436EB7E.
inline constexpr GUID MEDIASUBTYPE_RGB1 = GuidFromText("{E436EB78-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB4 = GuidFromText("{E436EB79-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB8 = GuidFromText("{E436EB7A-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB565 = GuidFromText("{E436EB7B-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB555 = GuidFromText("{E436EB7C-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB24 = GuidFromText("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB32 = GuidFromText("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_ARGB1555 = GuidFromText("{297C55AF-E209-4CB3-B757-C76D6B9C88A8}");
inline constexpr GUID MEDIASUBTYPE_ARGB32 = GuidFromText("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid("YUY2");
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid("UYVY");
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid("YVYU");
// I420 and IYUV name the same plane layout but compare unequal, so a test for one misses the
// other.
inline constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid("I420");
inline constexpr GUID MEDIASUBTYPE_IYUV = FourCCGuid("IYUV");
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid("YV12");
inline constexpr GUID MEDIASUBTYPE_YVU9 = FourCCGuid("YVU9");
inline constexpr GUID MEDIASUBTYPE_dvsd = FourCCGuid("dvsd");
// The integer argument picks the DWORD overload: tag 1, the value of WAVE_FORMAT_PCM, gives
// 00000001-0000-0010-8000-00AA00389B71.
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(0x0001);
inline constexpr GUID MEDIASUBTYPE_MPEG1Packet = GuidFromText("{E436EB80-524F-11CE-9F53-0020AF0BA770}");
// The Nellymoser subtype is not of the FourCC kind.
inline constexpr GUID MEDIASUBTYPE_NM = GuidFromText("{F5DD902B-28A4-4EAC-9080-CF6DF517DB51}");

// The format GUID tells which structure a format block holds, such as VIDEOINFOHEADER for
// FORMAT_VideoInfo, so it has to be checked before the block is cast.
inline constexpr GUID FORMAT_None = GuidFromText("{0F6417D6-C318-11D0-A43F-00A0C911F508}");
inline constexpr GUID FORMAT_VideoInfo = GuidFromText("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_VideoInfo2 = GuidFromText("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
inline constexpr GUID FORMAT_DvInfo = GuidFromText("{05589F84-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_WaveFormatEx = GuidFromText("{05589F81-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_MPEGVideo = GuidFromText("{05589F82-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_MPEG2Video = GuidFromText("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");

inline constexpr GUID PIN_CATEGORY_CAPTURE = GuidFromText("{FB6C4281-0353-11D1-905F-0000C0CC16BA}");
inline constexpr GUID PIN_CATEGORY_PREVIEW = GuidFromText("{FB6C4282-0353-11D1-905F-0000C0CC16BA}");
