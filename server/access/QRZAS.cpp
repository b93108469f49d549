// The media access service: "-v", "-i", "-u", "-d", "-h", or run under systemd as the service.
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"

#include "QRZASService.h"

int main(int argc, char** argv)
{
    QRZASService service;
    // Information lines too: the start-up and the expiry passes show in the log.
    NW::NWLog::AddFileSink("QRZAS.log", NW::NW_LOG_INFO);
    return service.RunMain(argc, argv);
}
