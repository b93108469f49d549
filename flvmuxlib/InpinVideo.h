#pragma once
// The multiplexer's video input: FLV-family codecs (Sorenson H.263, screen video, VP6, VP6 with
// alpha) and H.264, each given as a FOURCC subtype with a VIDEOINFOHEADER format.
#include "flvmuxlib/Inpin.h"
#include "platform/dshow/Formats.h"

namespace RyxFlvMux {

class InpinVideo final : public Inpin {
 public:
  static constexpr int kPreferredMediaTypeCount = 9;
  // The largest format kept: the header fields and a BITMAPINFOHEADER with its extra bytes.
  static constexpr ULONG kMaxFormatSize = 1128;

  explicit InpinVideo(Filter* filter);

  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // With the filter mutex held; 0 while unconnected.
  BYTE CodecId() const { return m_codecId; }
  // Codec ids 4 and 5: the padding to whole macroblocks, width in the high 4 bits, height in the low.
  BYTE Vp6Adjustment() const { return m_adjustment; }
  // The connected format; null while unconnected.
  const VIDEOINFOHEADER* Format() const;

  // The FLV codec id of a FOURCC, 0 for one the pin does not take.
  static BYTE CodecIdOf(DWORD fourcc);

 private:
  void ForgetConnection() override;

  BYTE m_codecId = 0;
  BYTE m_adjustment = 0;
};

}  // namespace RyxFlvMux
