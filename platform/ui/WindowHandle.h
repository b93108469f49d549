#pragma once
// A window of the layer as the HWND that COM interfaces pass around (property pages get their
// parent window this way), and back.
#include <QWidget>

#include "platform/win32/Types.h"

inline HWND HwndOf(QWidget* window) { return reinterpret_cast<HWND>(window); }
inline QWidget* WidgetOf(HWND window) { return reinterpret_cast<QWidget*>(window); }
