#pragma once
// The greys of the encoder window's dark look, and Windows colour values (0x00BBGGRR).
#include <QColor>

#include "platform/win32/Types.h"

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}

inline QColor ToQColor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// GetSysColor(COLOR_BTNFACE), what a colour of -1 stands for.
constexpr COLORREF kButtonFaceColour = RGB(0xF0, 0xF0, 0xF0);

namespace dark {
constexpr QRgb kShadow = qRgb(0x20, 0x20, 0x20);      // caption shadow, dark outer frame lines
constexpr QRgb kGroupOuter = qRgb(0x22, 0x22, 0x22);  // outer line of the group frame
constexpr QRgb kField = qRgb(0x2D, 0x2D, 0x2D);       // edits, combo faces, slider background
constexpr QRgb kPanel = qRgb(0x36, 0x36, 0x36);       // dialogs, tab pages
constexpr QRgb kSpinMiddle = qRgb(0x46, 0x46, 0x46);  // middle line of the spin control
constexpr QRgb kGroupInner = qRgb(0x4A, 0x4A, 0x4A);  // inner group line; unselected rounded item
constexpr QRgb kArrowSeparator = qRgb(0x50, 0x50, 0x50);
constexpr QRgb kFrame = qRgb(0x60, 0x60, 0x60);          // rounded frames, disabled captions
constexpr QRgb kHighlight = qRgb(0x62, 0x62, 0x62);      // highlighted item of the borderless combo
constexpr QRgb kDisabledArrow = qRgb(0x90, 0x90, 0x90);  // also disabled combo text
constexpr QRgb kArrow = qRgb(0xC0, 0xC0, 0xC0);
constexpr QRgb kCaption = qRgb(0xCC, 0xCC, 0xCC);
constexpr QRgb kItemText = qRgb(0xFF, 0xFF, 0xFF);
constexpr QRgb kBlack = qRgb(0, 0, 0);
}  // namespace dark
