/*
 * Holds the output subtype of a 4:2:0 conversion filter and gives access to it under the filter
 * mutex. The same value is saved as a 16-byte block through the two functions handed to the base
 * class. A change rebuilds the output pin's offered list and marks the settings dirty.
 */
#include "media/filters/Yuv12Filter.h"

#include "media/filters/ConversionKernels.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// The GUID's bytes as they lie in memory on the encoder's platform: three little-endian fields,
// then eight bytes.
void StoreGuid(const GUID& guid, BYTE* out) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = guid.Data4[i];
}

GUID LoadGuid(const BYTE* in) {
  GUID guid{};
  // Widening before the shift keeps a high top byte out of the sign bit of int.
  for (int i = 0; i < 4; ++i) guid.Data1 |= static_cast<decltype(guid.Data1)>(in[i]) << (8 * i);
  guid.Data2 = static_cast<decltype(guid.Data2)>(in[4] | in[5] << 8);
  guid.Data3 = static_cast<decltype(guid.Data3)>(in[6] | in[7] << 8);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = in[8 + i];
  return guid;
}

}  // namespace

// The base is built before m_outputSubtype, so the two lambdas may run only once construction has
// passed that member.
Yuv12Filter::Yuv12Filter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage,
                         REFGUID outputSubtype, bool convertsEmptySamples)
    : VideoTransformFilter(
          outer, objectCounter, classId, propertyPage, {convertsEmptySamples, true, false}, kPersistedSize,
          [this](BYTE* block) { StoreGuid(m_outputSubtype, block); },
          [this](const BYTE* block) { m_outputSubtype = LoadGuid(block); }),
      m_outputSubtype(outputSubtype) {
  SelectConversionKernels();
}

HRESULT Yuv12Filter::InputSubtype(GUID* subtype) {
  if (!subtype) return E_POINTER;
  FilterLock lock(this);
  *subtype = Input().IsConnected() ? Input().ConnectionType().subtype : GUID_NULL;
  return S_OK;
}

HRESULT Yuv12Filter::OutputMediaTypes(std::vector<MediaType>* types) {
  if (!types) return E_POINTER;
  FilterLock lock(this);
  *types = Output().OfferedTypes();
  return S_OK;
}

HRESULT Yuv12Filter::OutputSubtype(GUID* subtype) {
  if (!subtype) return E_POINTER;
  FilterLock lock(this);
  *subtype = m_outputSubtype;
  return S_OK;
}

HRESULT Yuv12Filter::SetOutputSubtype(GUID subtype) {
  FilterLock lock(this);
  // A connected output refuses even the subtype already set.
  if (Output().IsConnected()) return E_UNEXPECTED;
  if (subtype == m_outputSubtype) return S_OK;
  m_outputSubtype = subtype;
  // The assignment comes first so that a rebuild reading the setting sees the new value.
  Output().RebuildMediaTypes();
  SetDirty();
  return S_OK;
}

}  // namespace ryxds
