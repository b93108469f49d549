#pragma once
// The process's file I/O manager of the FLV side, started on first use.
namespace NW {
class NWFileIOManager;
}

namespace FLVUtils {

// Null when it cannot be started.
NW::NWFileIOManager* FileIOManager();

} // namespace FLVUtils
