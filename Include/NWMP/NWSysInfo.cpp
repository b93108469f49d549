/*
 * Asks the kernel once for each fact; a function-local static keeps the answer for later calls.
 */
#include "NWMP/NWSysInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

namespace NW {

int nw_processor_count()
{
    static const int count = [] {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<int>(n) : 1;
    }();
    return count;
}

int nw_os_major_version()
{
    static const int major = [] {
        utsname name;
        // atoi stops at the first dot: release 6.1.0 gives 6.
        return uname(&name) == 0 ? std::atoi(name.release) : 0;
    }();
    return major;
}

}  // namespace NW
