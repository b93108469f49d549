#pragma once
// The process's indexes of the FLV files being played, one per file, shared by its players. An
// index goes when its last player releases it; one that could not be built or loaded is not
// kept, so the next play tries again.
#include <memory>

#include "FLVIndex.h"

namespace FLVUtils {

class FLVIndexCache {
public:
    // The file's index, registered with the handler: loaded, or still being built by another
    // player (the handler hears OnIndexReady either way). Empty on failure.
    static std::shared_ptr<FLVIndex> Acquire(const char* media, const char* index, FLVPlayerHandler* handler);
    // Unregisters the handler and empties the pointer.
    static void Release(std::shared_ptr<FLVIndex>& index, FLVPlayerHandler* handler);
};

} // namespace FLVUtils
