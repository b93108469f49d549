#pragma once
// Makes the AAC encoder filter creatable with CoCreateInstance under CLSID_AACEncoder. Once per
// process, beside RegisterSystemClasses; later calls return the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterAacEncoderClass();
