#pragma once
// Window styles, as dialog templates and the renderers' windows take them.
#include "platform/win32/Types.h"

constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CHILD = 0x40000000;
