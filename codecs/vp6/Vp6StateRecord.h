#pragma once
// ICM_GETSTATE and ICM_SETSTATE of an instance: the record's form is chosen by its first words.

#include "codecs/vp6/Vp6CodecInstance.h"
#include "platform/win32/Vfw.h"

namespace vp6 {

// Null record: the size to allocate; a record below 4,400 bytes: ICERR_BADSIZE; else 0.
LRESULT GetState(Vp6CodecInstance* instance, std::uint8_t* record, LPARAM size);
// The bytes consumed: 16 (control), 4,400 (binary), the text's length, or 0 when nothing was applied.
LRESULT SetState(Vp6CodecInstance* instance, const std::uint8_t* record, LPARAM size);

}  // namespace vp6
