// QRZCore: the core media server process. Option "-i <process id>" names the process to watch;
// without it the program watches itself.
#include <cstdlib>
#include <unistd.h>

#include "NWMP/NWGetOpt.h"

#include "QRZStartup.h"

int main(int argc, char* argv[])
{
    pid_t parent = getpid();
    int option;
    // Other options are reported by the parser and otherwise ignored.
    while ((option = NW::nw_getopt(argc, argv, "i:")) != -1)
        if (option == 'i') parent = static_cast<pid_t>(std::strtol(NW::nw_optarg, nullptr, 10));
    return QRZStartup(parent) == 0 ? 0 : 1;
}
