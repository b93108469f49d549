#pragma once
// The locale a thread works in, as an LCID. Threads here follow the user's settings, so the
// answer is the user-default locale, which callers resolve as Windows does.
#include "platform/win32/Types.h"

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline LCID GetThreadLocale() { return LOCALE_USER_DEFAULT; }
