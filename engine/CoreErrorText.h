#pragma once
// The title and message the user sees for an engine result code.
#include <string>

#include "platform/com/HResult.h"

struct CoreErrorText {
  std::u16string title;
  std::u16string message;
  bool known = true;  // false: the code has no text of its own
};

// The arguments are those of ReportError: a text (-113, -132, -133), an int (-126) or a float
// (-127, -129) first, the stream names and their count as text second and third (-133); any may be
// null. lastConnectionState picks the wording of -139.
CoreErrorText ErrorTextFor(LONG code, const void* first, const void* second, const void* third,
                           bool lastConnectionState);
