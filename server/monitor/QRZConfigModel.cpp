/*
 * Ties the keys of the core server's configuration to the controls of the five QRZ pages. Each row
 * gives the key, the value control, the check box, the up-down control and the page's template id.
 * MaximumConnections, for example, has edit box 6113, check box 6112 and up-down control 6114, the
 * same ids the basic page lays out. The pages look entries up by key, so a key has to be spelt
 * alike here and in their bindings.
 */
#include "QRZConfigModel.h"

namespace {

// Marks a column that has no control. Rows with it in all three columns, such as RtmpWindowSize,
// still belong to a page but have nothing there to show or edit them.
constexpr int32_t N = ConfigEntry::kNoControl;

// The order matters: the basic page reads RtmpBindIPAddr through EnableManSetIP, its neighbour.
const ConfigModel::EntrySetupRow kEntries[QRZConfigModel::kEntryCount] = {
    {"EnableIPv6", N, N, N, 6100},
    {"EnableManSetIP", 6101, 6102, N, 6100},
    {"RtmpBindIPAddr", 6103, N, N, 6100},
    {"RtmpServicePort", 6136, N, N, 6100},
    {"EnableAutoRestart", 6104, N, N, 6100},
    {"EnableBreadOnAssert", N, N, N, 6100},
    {"MaximumConnections", 6113, 6112, 6114, 6100},
    {"RtmpTimeout", 6138, 6137, 6139, 6100},
    {"RealRtmpTimeout", 6131, 6130, 6132, 6100},
    {"RtmpAcceptInterval", 6134, 6133, 6135, 6100},
    {"RtmpWindowSize", N, N, N, 6100},
    {"RunNumberOfThreads", 6106, 6105, 6108, 6100},
    {"EnableSpeedLimit", N, N, N, 6100},
    {"SpeedLimitInBoundTotal", 6122, 6121, 6123, 6100},
    {"SpeedLimitOutBoundTotal", 6120, 6118, 6119, 6100},
    {"SpeedLimitInBoundPerConnection", 6128, 6127, 6129, 6100},
    {"SpeedLimitOutBoundPerConnection", 6125, 6124, 6126, 6100},
    {"SpeedBurstTolerance", N, N, N, 6100},
    {"CdnServerIP", 6201, N, N, 6200},
    {"CdnServicePort", 6202, N, N, 6200},
    {"CdnTimeout", 6204, 6203, 6205, 6200},
    {"EnableEdgeServer", 6206, N, N, 6200},
    {"SourceServerServiceIP", 6207, N, N, 6200},
    {"SourceServerServicePort", 6208, N, N, 6200},
    {"SourceServerSyncIP", 6209, N, N, 6200},
    {"SourceServerSyncPort", 6210, N, N, 6200},
    {"SourceServerSyncToken", 6211, N, N, 6200},
    {"EnableSourceServer", 6212, N, N, 6200},
    {"LocalServerSyncIP", 6213, N, N, 6200},
    {"LocalServerSyncPort", 6214, N, N, 6200},
    {"LocalServerSyncToken", 6215, N, N, 6200},
    {"IrdServerIP", 6301, N, N, 6300},
    {"IrdServicePort", 6302, N, N, 6300},
    {"IrdReportInterval", N, N, N, 6300},
    {"IrdTimeout", N, N, N, 6300},
    {"RealIrdTimeout", 6304, 6303, 6305, 6300},
    {"EnableUserMode", 6501, N, N, 6500},
    {"DomainToRun", 6502, N, N, 6500},
    {"UserName", 6503, N, N, 6500},
    {"Password", 6504, N, N, 6500},
    {"ActiveCheckInterval", 6116, 6115, 6117, 6100},
    {"EnableMediaAccess", 6512, N, N, 6500},
    {"MediaAccessServerIP", 6513, N, N, 6500},
    {"MediaAccessServerPort", 6514, N, N, 6500},
    {"MediaAccessServerToken", 6515, N, N, 6500},
    {"ConvServerHost", 6401, N, N, 6400},
    {"ConvServerPort", 6402, N, N, 6400},
    {"TsSegmentDuration", 6407, N, N, 6400},
    {"FileScanInterval", 6404, N, N, 6400},
    {"ConvFileExtList", 6409, N, N, 6400},
    {"EnableAutoConv", 6403, N, N, 6400},
    {"EnableIOS", 6406, 6403, N, 6400},
    {"EnableFixedWH", 6410, 6403, N, 6400},
    {"FixedWidth", 6411, N, N, 6400},
    {"FixedHeight", 6412, N, N, 6400},
};

} // namespace

// The model is constructed on the first call, and the language makes that happen once even if
// several threads arrive together.
QRZConfigModel& QRZConfigModel::Instance()
{
    static QRZConfigModel model;
    return model;
}

// Also runs from the constructor, where a virtual call goes to this version, so an override in a
// further derived class would not be used at that point.
void QRZConfigModel::SetUpEntries() { SetUpTable(kEntries, kEntryCount); }
