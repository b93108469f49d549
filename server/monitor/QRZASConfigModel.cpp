/*
 * Ties each key to its controls on page 6700 and hands the table to SetUpTable when the model is
 * constructed. The columns are key, value control, check box, up-down control and page.
 */
#include "QRZASConfigModel.h"

namespace {

constexpr int32_t N = ConfigEntry::kNoControl;

// The array size is kEntryCount, so a new row needs the count raised too.
const ConfigModel::EntrySetupRow kEntries[QRZASConfigModel::kEntryCount] = {
    {"EnableIPv6", 6707, N, N, 6700},
    {"MediaAccessServerIP", 6708, N, N, 6700},
    {"MediaAccessServerPort", 6709, N, N, 6700},
    {"MediaAccessTimeout", 6712, 6711, 6713, 6700},
    {"RealMediaAccessTimeout", 6702, 6701, 6703, 6700},
    {"RunNumOfThreads", 6705, 6704, 6706, 6700},
    {"MediaAccessServerToken", 6710, N, N, 6700},
    {"HttpEnableIPv6", 6717, N, N, 6700},
    {"HttpServerIP", 6718, N, N, 6700},
    {"HttpServerPort", 6719, N, N, 6700},
    {"HttpTimeout", 6722, 6721, 6723, 6700},
    {"RealHttpTimeout", 6715, 6714, 6716, 6700},
    {"HttpServerToken", 6720, N, N, 6700},
};

} // namespace

QRZASConfigModel& QRZASConfigModel::Instance()
{
    static QRZASConfigModel model;
    return model;
}

void QRZASConfigModel::SetUpEntries() { SetUpTable(kEntries, kEntryCount); }
