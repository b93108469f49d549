// The media converter: "-i <process id>" names the process to watch (by default its own).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWGetOpt.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"

#include "AVConvMgr.h"
#include "AVTaskMgr.h"
#include "QRZCPrefs.h"

// Gathers preferences, paths and conversion settings, then hands them to the manager, which runs
// only if Init returns 0.
int main(int argc, char** argv)
{
    pid_t watched = getpid();
    // Options other than "i" are ignored, and the last "-i" wins.
    for (int option; (option = NW::nw_getopt(argc, argv, "i:")) != -1;)
        if (option == 'i') watched = static_cast<pid_t>(std::atol(NW::nw_optarg));

    QRZCPrefs& prefs = QRZCPrefs::Get();
    std::string folder = ServerPrefs::ProgramFolder();
    // The parts are joined without a separator, so the program folder must end with a slash.
    AVConvMgr::Paths paths{folder + "tools/bin/", folder + "Apps/avconv/temp/"};
    NW::nw_make_dirs(paths.temp.c_str());
    // Only stores the path. It must precede the first table operation, which opens the file and
    // makes its folder.
    AVTaskMgr::Get().SetPath(folder + "Apps/avconv/db/avconv.db");
    NW::NWLog::AddFileSink("QRZConv.log", NW::NW_LOG_WARNING);

    const QRZCPrefRecord& own = prefs.ConverterRecord();
    AVConv::Settings settings;
    settings.enableAutoConv = own.enableAutoConv != 0;
    settings.enableIOS = own.enableIOS != 0;
    settings.enableFixedWH = own.enableFixedWH != 0;
    settings.fixedWidth = static_cast<int32_t>(own.fixedWidth);
    settings.fixedHeight = static_cast<int32_t>(own.fixedHeight);
    settings.host = own.convServerHost;
    // The port comes from the core record, because the converter's own record holds only the host.
    settings.port = prefs.Record().convServerPort;
    settings.segmentDuration = own.tsSegmentDuration;

    AVConvMgr manager;
    int result = manager.Init(watched, 2, paths, settings, own.convFileExtList, own.fileScanInterval);
    if (result == 0) {
        // Set before Run, so the scanner has its source of media folders when the work starts.
        manager.Scanner().SetFolderSource(QRZCPrefs::GetMediaFolder);
        manager.Run();
    }
    // Init failures end the program with a fatal line and a non-zero code, so that they show.
    NW::nw_log_fatal(__FILE__, __LINE__, "main", "AVConvMgr::Init failed with code %d", result);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 1;
}
