/*
 * Prints, parses and hashes GUIDs at run time; both parsers share ParseGuid and differ only in the
 * error for malformed text.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <string>

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  // The size counts characters, not bytes: 38 for the braced text plus the terminator.
  if (!buffer || size < 39) return 0;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i < 39; ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  return ParseGuid(std::u16string_view(text), *clsid) ? NOERROR : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  return ParseGuid(std::u16string_view(text), *iid) ? NOERROR : E_INVALIDARG;
}

std::size_t std::hash<GUID>::operator()(const GUID& g) const noexcept {
  // Packs Data1 into bits 32-63, Data2 into 16-31 and Data3 into 0-15, so no field overlaps
  // another.
  std::size_t h = std::hash<std::uint64_t>()((std::uint64_t{g.Data1} << 32) | (std::uint64_t{g.Data2} << 16) | g.Data3);
  std::uint64_t tail = 0;
  for (BYTE b : g.Data4) tail = (tail << 8) | b;
  // Mixing in shifted copies of h makes the combination depend on which half is which.
  return h ^ (std::hash<std::uint64_t>()(tail) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}
