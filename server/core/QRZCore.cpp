// QRZCore: the core media server process. Option "-i <process id>" names the process to watch;
// without it the program watches itself.
#include <cstdlib>
#include <unistd.h>

#include "QRZStartup.h"

int main(int argc, char* argv[])
{
    pid_t parent = getpid();
    int option;
    while ((option = getopt(argc, argv, "i:")) != -1)
        if (option == 'i') parent = static_cast<pid_t>(std::strtol(optarg, nullptr, 10));
    return QRZStartup(parent) == 0 ? 0 : 1;
}
