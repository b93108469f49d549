/*
 * Builds and tears down the pthread mutex behind NWMutex.
 */
#include "NWMP/NWMutex.h"

namespace NW {

NWMutex::NWMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Without this type, a nested Lock by the owner could deadlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// The mutex must be unlocked by now; destroying a held one is undefined.
NWMutex::~NWMutex() { pthread_mutex_destroy(&m_mutex); }

}  // namespace NW
