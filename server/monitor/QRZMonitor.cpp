// QRZMonitor: the tray program that shows, starts, stops and configures the suite's services.
#include "MonitorMain.h"
#include "SystemctlServiceManager.h"

int main(int argc, char** argv)
{
    SystemctlServiceManager manager;
    return RunMonitor(argc, argv, manager);
}
