#pragma once
// GUIDs: compare, hash, parse and print the "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form, and
// the type-to-GUID trait that stands in for __uuidof:
//
//   LV_DECLARE_UUID(ryxds::ICrop, "{7086804C-C344-11DA-97A9-00508DEF94A4}");  // at global scope
//   ptr->QueryInterface(uuidof<ryxds::ICrop>(), ...)
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/win32/Types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL{};

namespace guid_detail {

template <class Char>
constexpr int HexValue(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[at]; -1 when one is not a hex digit.
template <class Char>
constexpr long long Hex(std::basic_string_view<Char> text, std::size_t at, int digits) {
  long long value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[at + i]);
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

}  // namespace guid_detail

// Parses the braced form (38 characters); false when the text is not exactly that.
template <class Char>
constexpr bool ParseGuid(std::basic_string_view<Char> text, GUID& out) {
  using guid_detail::Hex;
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  const long long d1 = Hex(text, 1, 8), d2 = Hex(text, 10, 4), d3 = Hex(text, 15, 4);
  if (d1 < 0 || d2 < 0 || d3 < 0) return false;
  GUID g{static_cast<DWORD>(d1), static_cast<WORD>(d2), static_cast<WORD>(d3), {}};
  constexpr std::size_t offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    const long long b = Hex(text, offsets[i], 2);
    if (b < 0) return false;
    g.Data4[i] = static_cast<BYTE>(b);
  }
  out = g;
  return true;
}

// For GUIDs written in the source: a malformed text fails the build.
constexpr GUID GuidFromText(std::string_view text) {
  GUID g{};
  if (!ParseGuid(text, g)) throw std::invalid_argument("malformed GUID text");
  return g;
}

// Writes the braced upper-case form and a terminator; returns the characters written with the
// terminator (39), or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// NOERROR, or CO_E_CLASSSTRING for text that is not a braced GUID.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// NOERROR, or E_INVALIDARG for text that is not a braced GUID.
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept;
};

// The GUID of an interface or class type; specialised by LV_DECLARE_UUID.
template <class T>
struct UuidOf;

template <class T>
constexpr const GUID& uuidof() {
  return UuidOf<T>::value;
}

#define LV_DECLARE_UUID(Type, text)                            \
  template <>                                                  \
  struct UuidOf<Type> {                                        \
    static constexpr GUID value = ::GuidFromText(text);        \
  }
