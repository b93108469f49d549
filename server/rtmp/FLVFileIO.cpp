#include "FLVFileIO.h"

#include "NWMP/NWAsyncFile.h"

namespace FLVUtils {

NW::NWFileIOManager* FileIOManager()
{
    // Lives for the process: recordings may still be writing when everything else stops.
    static NW::NWFileIOManager* manager = [] {
        auto* started = new NW::NWFileIOManager;
        if (started->Start(0) != 0) {
            NW::NWFileIOManager::Destroy(&started);
            return static_cast<NW::NWFileIOManager*>(nullptr);
        }
        return started;
    }();
    return manager;
}

} // namespace FLVUtils
