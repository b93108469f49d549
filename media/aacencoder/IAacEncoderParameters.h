#pragma once
// The AAC encoder filter's parameter interface: values are set one by one and take effect
// together at CommitParameters; the encoder opens with the committed values when the filter
// leaves Stopped.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IAacEncoderParameters : public IUnknown {
  // A VT_I4 value for a known parameter: S_OK, E_INVALIDARG for anything else (nothing changes).
  virtual HRESULT SetParameter(const GUID* parameter, VARIANT* value) = 0;
  // reason (may be null) receives VT_EMPTY: nothing set can fail at commit.
  virtual HRESULT CommitParameters(VARIANT* reason) = 0;

 protected:
  ~IAacEncoderParameters() = default;
};
LV_DECLARE_UUID(IAacEncoderParameters, "{486F726E-4D43-49B9-8A0C-C22A2B0524E8}");

// The parameters, in the order the engine sets them. The first four carry settings this encoder
// has no use for: any value is taken and changes nothing.
namespace AacEncoderParameter {
inline constexpr GUID kFirst = GuidFromText("{EEAE27E3-D553-4DB0-A83E-E7288033A0B7}");
inline constexpr GUID kSecond = GuidFromText("{FD882E86-DCC2-4120-A6EF-E6E85BC2D059}");
inline constexpr GUID kThird = GuidFromText("{49C7EB31-2E21-41EF-92BE-46C9104745DE}");
inline constexpr GUID kFourth = GuidFromText("{553936E3-D553-4DB0-A83E-E7288033A001}");
inline constexpr GUID kSpectralBandReplication = GuidFromText("{553936E3-D553-4DB0-A83E-E7288033A003}");
inline constexpr GUID kParametricStereo = GuidFromText("{553936E3-D553-4DB0-A83E-E7288033A008}");
inline constexpr GUID kBitrateIndex = GuidFromText("{BDD50372-38E2-4A26-BA15-482B70EE136C}");
}  // namespace AacEncoderParameter
