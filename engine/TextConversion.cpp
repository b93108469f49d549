/*
 * Both directions forward to the shared converters and return a new string.
 */
#include "engine/TextConversion.h"

#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"

std::u16string ToWideString(const std::string& text) { return Utf8ToUtf16(text); }

std::string ToNarrowString(const std::u16string& text) { return StringToNarrow(text); }
