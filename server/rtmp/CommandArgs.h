#pragma once
// Typed reads of a command's values: null or false when the value is absent or of another kind.
#include <cstdint>
#include <string>

#include "AMFScalars.h"
#include "AMFString.h"
#include "MCommand.h"

namespace RTMP {

inline const std::string* StringAt(const MCommand& command, uint32_t index)
{
    const AMFUtils::AMFVar* value = command.ValueAt(index);
    return value != nullptr && value->TypeId() == AMFUtils::kAMFString
               ? &static_cast<const AMFUtils::AMFString*>(value)->Text()
               : nullptr;
}

inline bool NumberAt(const MCommand& command, uint32_t index, double& out)
{
    const AMFUtils::AMFVar* value = command.ValueAt(index);
    if (value == nullptr || value->TypeId() != AMFUtils::kAMFNumber) return false;
    out = static_cast<const AMFUtils::AMFNumber*>(value)->Value();
    return true;
}

} // namespace RTMP
