/*
 * Holds the core server's settings as constant rows of name, type and default, and ties some of
 * them to the fields of a record. A key's number is its row's position, which lets QRZPrefRow
 * index the table directly. QRZRtmpPrefBindings pairs keys with field addresses and widths, so
 * that code reading the settings can fill a record without knowing its layout.
 */
#include "QRZPrefRows.h"

using namespace NW;

namespace {

// Shared by RtmpServicePort and SourceServerServicePort, so an edit here changes the default of
// both. The null entry ends the list.
const char* const kDefaultRtmpPorts[] = {"1935", "9318", nullptr};
const char* const kDefaultCdnPorts[] = {"20090", "20100", nullptr};
// Also shared by two rows, SourceServerSyncPort and LocalServerSyncPort.
const char* const kDefaultSyncPorts[] = {"1936", "1937", nullptr};
const char* const kDefaultMediaAccessPorts[] = {"12413", "12414", nullptr};

// Row order must match QRZPrefKey exactly: a row inserted here without its key at the same place
// shifts the rows after it to wrong keys. The array size catches a surplus row at compile time,
// but a missing one just leaves a zeroed row at the end. Rows with a port list leave the default
// text empty and name the list in the last column; ConvServerPort has a single port and gives it
// as text.
const PrefInfo kQRZPrefTable[kQRZPrefKeyCount] = {
    {"MaximumConnections", kPrefTypeSInt32, 3, 0, "1000", nullptr},
    {"EnableBreadOnAssert", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"EnableAutoRestart", kPrefTypeBool16, 3, 0, "true", nullptr},
    {"RunNumberOfThreads", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"EnableIPv6", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"RtmpBindIPAddr", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"RtmpServicePort", kPrefTypeUInt16, 3, 1, "", kDefaultRtmpPorts},
    {"RtmpMediaFileFolder", kPrefTypeCharArray, 3, 1, "Video", nullptr},
    {"EnableSpeedLimit", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"ActiveCheckInterval", kPrefTypeSInt32, 3, 0, "0", nullptr},
    {"SpeedLimitInBoundTotal", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"SpeedLimitOutBoundTotal", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"SpeedLimitInBoundPerConnection", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"SpeedLimitOutBoundPerConnection", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"SpeedBurstTolerance", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RtmpWindowSize", kPrefTypeUInt32, 3, 0, "48", nullptr},
    {"RtmpTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RealRtmpTimeout", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RtmpAcceptInterval", kPrefTypeUInt32, 3, 0, "0", nullptr},
    {"RtmpImageFolder", kPrefTypeCharArray, 3, 1, "Image", nullptr},
    {"CdnServerIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"CdnServicePort", kPrefTypeUInt16, 3, 1, "", kDefaultCdnPorts},
    {"CdnTimeout", kPrefTypeUInt32, 3, 0, "20", nullptr},
    {"EnableEdgeServer", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"SourceServerServiceIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"SourceServerServicePort", kPrefTypeUInt16, 3, 1, "", kDefaultRtmpPorts},
    {"SourceServerSyncIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"SourceServerSyncPort", kPrefTypeUInt16, 3, 1, "", kDefaultSyncPorts},
    {"SourceServerSyncToken", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"EnableSourceServer", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"LocalServerSyncIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"LocalServerSyncPort", kPrefTypeUInt16, 3, 1, "", kDefaultSyncPorts},
    {"LocalServerSyncToken", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"IrdReportUrl", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"EnableMediaAccess", kPrefTypeBool16, 3, 0, "false", nullptr},
    {"MediaAccessServerIP", kPrefTypeCharArray, 3, 1, "127.0.0.1", nullptr},
    {"MediaAccessServerPort", kPrefTypeUInt16, 3, 1, "", kDefaultMediaAccessPorts},
    {"MediaAccessServerToken", kPrefTypeCharArray, 3, 1, "", nullptr},
    {"IrdServerKey", kPrefTypeCharArray, 3, 0, "", nullptr},
    {"IrdEdgeKey", kPrefTypeCharArray, 3, 0, "", nullptr},
    {"HttpHeadTimeout", kPrefTypeUInt32, 3, 0, "10", nullptr},
    {"ConvServerPort", kPrefTypeUInt16, 3, 0, "80", nullptr},
    {"MaxKeptHistoryMB", kPrefTypeUInt32, 3, 0, "256", nullptr},
};

} // namespace

// The bindings hold addresses inside the record, so it must stay in place for as long as they are
// used. The rows from RtmpBindIPAddr to CdnTimeout number 18; RtmpMediaFileFolder, RealRtmpTimeout
// and RtmpImageFolder have no field, which leaves the 15 of the array's size. A new binding needs
// that size raised here and in the header.
std::array<QRZPrefBinding, 15> QRZRtmpPrefBindings(QRZRtmpPrefRecord& r)
{
    // The one field written here, with the same value as its row's default; the others keep what
    // the caller put in them.
    r.rtmpWindowSize = 48;
    // Widths are in bytes of the whole field: 260 for an address text, 4 for a pair of ports, 2
    // for the 16-bit switch.
    return {{
        {kRtmpBindIPAddr, r.rtmpBindIPAddr, sizeof r.rtmpBindIPAddr},
        {kRtmpServicePort, r.rtmpServicePort, sizeof r.rtmpServicePort},
        {kEnableSpeedLimit, &r.enableSpeedLimit, sizeof r.enableSpeedLimit},
        {kActiveCheckInterval, &r.activeCheckInterval, sizeof r.activeCheckInterval},
        {kSpeedLimitInBoundTotal, &r.speedLimitInBoundTotal, sizeof r.speedLimitInBoundTotal},
        {kSpeedLimitOutBoundTotal, &r.speedLimitOutBoundTotal, sizeof r.speedLimitOutBoundTotal},
        {kSpeedLimitInBoundPerConnection, &r.speedLimitInBoundPerConnection, sizeof r.speedLimitInBoundPerConnection},
        {kSpeedLimitOutBoundPerConnection, &r.speedLimitOutBoundPerConnection,
         sizeof r.speedLimitOutBoundPerConnection},
        {kSpeedBurstTolerance, &r.speedBurstTolerance, sizeof r.speedBurstTolerance},
        {kRtmpWindowSize, &r.rtmpWindowSize, sizeof r.rtmpWindowSize},
        {kRtmpTimeout, &r.rtmpTimeout, sizeof r.rtmpTimeout},
        {kRtmpAcceptInterval, &r.rtmpAcceptInterval, sizeof r.rtmpAcceptInterval},
        {kCdnServerIP, r.cdnServerIP, sizeof r.cdnServerIP},
        {kCdnServicePort, r.cdnServicePort, sizeof r.cdnServicePort},
        {kCdnTimeout, &r.cdnTimeout, sizeof r.cdnTimeout},
    }};
}

// No end row follows the table, so a caller walking it must stop at kQRZPrefKeyCount.
const PrefInfo* QRZPrefTable() { return kQRZPrefTable; }

// The key is not checked and must be below kQRZPrefKeyCount. For example, kRtmpWindowSize is 15
// and picks the sixteenth row, "RtmpWindowSize".
const PrefInfo& QRZPrefRow(QRZPrefKey key) { return kQRZPrefTable[key]; }
