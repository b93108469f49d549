#pragma once
// Fuzz targets drop the log lines that every rejected input produces.
#include <cstdarg>

#include "NWMP/NWLogFunctions.h"

inline void FuzzQuietLogs()
{
    static bool installed = [] {
        NW::nw_log_set_handler([](int, const char*, int, const char*, const char*, va_list) {});
        return true;
    }();
    (void)installed;
}
