#pragma once
// BSTR: a UTF-16 string with its length in bytes in the 4 bytes before the first character and a
// terminator after the last; it may hold embedded zeros, so its length is SysStringLen, not the
// position of the first zero. A null BSTR is the empty string.
#include "platform/com/Guid.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);                // null for null text
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // null text: `length` zero characters
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
