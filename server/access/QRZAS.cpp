// The media access service: "-v", "-i", "-u", "-d", "-h", or run under systemd as the service.
#include <cstdio>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"

#include "QRZASService.h"

int main(int argc, char** argv)
{
    QRZASService service;
    // Information lines too: the start-up and the expiry passes show in the log.
    NW::NWLog::AddFileSink("QRZAS.log", NW::NW_LOG_INFO);
    if (service.HandleCommandLine(argc, argv) == 0 && service.RunDispatcher() == 0) {
        NW::nw_log_fatal(__FILE__, __LINE__, "main", "No service manager runs this program (error %u)",
                         service.GetStatus().dwWin32ExitCode);
        std::fprintf(stderr, "%s: not started by systemd; install it with -i or run it in the foreground with -d\n",
                     service.GetServiceName().c_str());
    }
    std::fflush(nullptr);
    return service.GetExitCode();
}
