// The process master: "-v", "-i", "-u", "-d", "-h", or run under systemd as the service "QRZ".
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"

#include "QRZMasterService.h"

int main(int argc, char** argv)
{
    QRZMaster::QRZMasterService service;
    // Errors, warnings and the keepers' information lines: logon failures and restarts show.
    NW::NWLog::AddFileSink("QRZMaster.log", NW::NW_LOG_DEBUG);
    return service.RunMain(argc, argv);
}
