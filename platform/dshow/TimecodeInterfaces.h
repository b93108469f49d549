#pragma once
// The timecode records and the timecode interfaces of tape capture devices (DV camcorders and
// decks), with the Windows layouts and method order; no Linux device offers them.
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

// The frame field is packed decimal (HH:MM:SS:FF, one digit per 4 bits, hours tens on top).
union TIMECODE {
  struct {
    WORD wFrameRate;
    WORD wFrameFract;
    DWORD dwFrames;
  };
  ULONGLONG qw;
};

struct TIMECODE_SAMPLE {
  LONGLONG qwTick;
  TIMECODE timecode;
  DWORD dwUser;
  DWORD dwFlags;
};

// The capability a caller asks GetTimecode for in dwFlags.
constexpr DWORD ED_DEVCAP_TIMECODE_READ = 4121;
// The on-screen position property of IAMTimecodeDisplay and its bits.
constexpr LONG ED_TCD_POSITION = 4525;
constexpr LONG ED_TCD_BOTTOM = 0x0001;
constexpr LONG ED_TCD_MIDDLE = 0x0002;
constexpr LONG ED_TCD_TOP = 0x0004;
constexpr LONG ED_TCD_LEFT = 0x0100;
constexpr LONG ED_TCD_CENTER = 0x0200;
constexpr LONG ED_TCD_RIGHT = 0x0400;

struct IAMTimecodeReader : public IUnknown {
  virtual HRESULT GetTCRProperty(LONG param, LONG* value) = 0;
  virtual HRESULT SetTCRProperty(LONG param, LONG value) = 0;
  virtual HRESULT put_VITCLine(LONG line) = 0;
  virtual HRESULT get_VITCLine(LONG* line) = 0;
  virtual HRESULT GetTimecode(TIMECODE_SAMPLE* sample) = 0;

 protected:
  ~IAMTimecodeReader() = default;
};

struct IAMTimecodeDisplay : public IUnknown {
  virtual HRESULT GetTCDisplayEnable(LONG* enable) = 0;
  virtual HRESULT SetTCDisplayEnable(LONG enable) = 0;
  virtual HRESULT GetTCDisplay(LONG param, LONG* value) = 0;
  virtual HRESULT SetTCDisplay(LONG param, LONG value) = 0;

 protected:
  ~IAMTimecodeDisplay() = default;
};

LV_DECLARE_UUID(IAMTimecodeReader, "{9B496CE1-811B-11CF-8C77-00AA006B6814}");
LV_DECLARE_UUID(IAMTimecodeDisplay, "{9B496CE2-811B-11CF-8C77-00AA006B6814}");

inline constexpr IID IID_IAMTimecodeReader = uuidof<IAMTimecodeReader>();
inline constexpr IID IID_IAMTimecodeDisplay = uuidof<IAMTimecodeDisplay>();
