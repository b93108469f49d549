/*
 * Sorts media subtypes into classes and derives bitmap header values from them. The class tests
 * compare against fixed lists, while the compression code and bit count come from one table
 * searched by GUID. The two are separate, so a new subtype may need an entry in both.
 */
#include "media/framework/Subtypes.h"

#include <algorithm>
#include <initializer_list>

#include "platform/dshow/Formats.h"

namespace ryxcommon::DS {

namespace {

constexpr DWORD kUnknownCompression = MAKEFOURCC(' ', ' ', ' ', ' ');

// One row of the table behind SubtypeToCompression and SubtypeToBitCount.
struct SubtypeFormat {
  GUID subtype;
  bool fourcc;  // biCompression is the subtype's FourCC, else BI_RGB
  WORD bitCount;
};

constexpr SubtypeFormat kFormats[] = {
    {MEDIASUBTYPE_ARGB32, false, 32},   {MEDIASUBTYPE_RGB32, false, 32},
    {MEDIASUBTYPE_RGB24, false, 24},    {MEDIASUBTYPE_ARGB1555, false, 16},
    {MEDIASUBTYPE_RGB555, false, 16},   {MEDIASUBTYPE_RGB565, false, 16},
    {MEDIASUBTYPE_RGB8, false, 8},      {MEDIASUBTYPE_RGB4, false, 4},
    {MEDIASUBTYPE_RGB1, false, 1},      {MEDIASUBTYPE_YUY2, true, 16},
    {MEDIASUBTYPE_UYVY, true, 16},      {MEDIASUBTYPE_YVYU, true, 16},
    {MEDIASUBTYPE_I420, true, 12},      {MEDIASUBTYPE_IYUV, true, 12},
    {MEDIASUBTYPE_YV12, true, 12},      {FourccSubtype("Y12I"), true, 12},
    {MEDIASUBTYPE_YVU9, true, 9},       {FourccSubtype("VP62"), true, 12},
    {FourccSubtype("FLV4"), true, 12},  {FourccSubtype("FLV5"), true, 12},
    {FourccSubtype("FLV7"), true, 12},
};

bool IsOneOf(REFGUID subtype, std::initializer_list<GUID> members) {
  return std::find(members.begin(), members.end(), subtype) != members.end();
}

// Linear search by full GUID; null means the subtype is not in the table, and both callers must
// handle that.
const SubtypeFormat* FindFormat(REFGUID subtype) {
  for (const SubtypeFormat& format : kFormats)
    if (format.subtype == subtype) return &format;
  return nullptr;
}

}  // namespace

bool IsRgbSubtype(REFGUID subtype) {
  return IsOneOf(subtype, {MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_ARGB1555,
                           MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4,
                           MEDIASUBTYPE_RGB1});
}

bool IsPackedYuvSubtype(REFGUID subtype) {
  return IsOneOf(subtype, {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU});
}

bool IsPlanarYuvSubtype(REFGUID subtype) {
  return IsOneOf(subtype, {MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YV12, FourccSubtype("Y12I"),
                           MEDIASUBTYPE_YVU9});
}

// Decided by exclusion: FLV4 has a row in kFormats but is in no class list, so it counts as
// compressed.
bool IsCompressedSubtype(REFGUID subtype) {
  return !(subtype == GUID_NULL || IsRgbSubtype(subtype) || IsPackedYuvSubtype(subtype) ||
           IsPlanarYuvSubtype(subtype) || subtype == MEDIASUBTYPE_PCM);
}

DWORD SubtypeToCompression(REFGUID subtype) {
  const SubtypeFormat* format = FindFormat(subtype);
  if (!format) return kUnknownCompression;
  // A FourCC subtype carries its code in Data1, so YUY2 returns those four characters, while RGB24
  // returns BI_RGB.
  return format->fourcc ? subtype.Data1 : BI_RGB;
}

WORD SubtypeToBitCount(REFGUID subtype) {
  const SubtypeFormat* format = FindFormat(subtype);
  return format ? format->bitCount : 0;
}

bool IsFourccSubtype(REFGUID subtype) {
  // Rebuilds the GUID from Data1 and the fixed tail, so the comparison can fail only on the
  // remaining fields. PCM passes too, as its format tag sits in front of the same tail.
  const GUID tail = FourccSubtype(subtype.Data1);
  return subtype == tail;
}

}  // namespace ryxcommon::DS
