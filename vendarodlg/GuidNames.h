#pragma once
// Symbolic names of the GUIDs the graph layer knows, for the graph dump.
#include "platform/com/Guid.h"

// The name of the first table entry equal to guid; "GUID_NULL" for the zero GUID and
// "Unknown GUID Name" for one the table does not hold.
const char16_t* GuidName(REFGUID guid);
