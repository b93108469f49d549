#pragma once
// The rows of the core server's key table. The converter's table takes them all, the process
// master's and the media access service's the ones they read too: each row is written once.
#include <array>
#include <cstdint>

#include "NWMP/PrefInfo.h"

// Key numbers, in table order.
enum QRZPrefKey : uint32_t {
    kMaximumConnections,
    kEnableBreadOnAssert,
    kEnableAutoRestart,
    kRunNumberOfThreads,
    kEnableIPv6,
    kRtmpBindIPAddr,
    kRtmpServicePort,
    kRtmpMediaFileFolder,
    kEnableSpeedLimit,
    kActiveCheckInterval,
    kSpeedLimitInBoundTotal,
    kSpeedLimitOutBoundTotal,
    kSpeedLimitInBoundPerConnection,
    kSpeedLimitOutBoundPerConnection,
    kSpeedBurstTolerance,
    kRtmpWindowSize,
    kRtmpTimeout,
    kRealRtmpTimeout,
    kRtmpAcceptInterval,
    kRtmpImageFolder,
    kCdnServerIP,
    kCdnServicePort,
    kCdnTimeout,
    kEnableEdgeServer,
    kSourceServerServiceIP,
    kSourceServerServicePort,
    kSourceServerSyncIP,
    kSourceServerSyncPort,
    kSourceServerSyncToken,
    kEnableSourceServer,
    kLocalServerSyncIP,
    kLocalServerSyncPort,
    kLocalServerSyncToken,
    kIrdReportUrl,
    kEnableMediaAccess,
    kMediaAccessServerIP,
    kMediaAccessServerPort,
    kMediaAccessServerToken,
    // Before the converter's port: the converter's table shares the rows up to it.
    kIrdServerKey,
    kIrdEdgeKey,
    kHttpHeadTimeout,
    kConvServerPort,
    // The core server's own rows, after those the converter shares.
    kMaxKeptHistoryMB,
    kQRZPrefKeyCount
};

// The fields of the rows that the core server and the process master both read, RtmpBindIPAddr
// to CdnTimeout (RtmpMediaFileFolder has none); port lists hold their first two ports.
struct QRZRtmpPrefRecord {
    char rtmpBindIPAddr[260];
    uint16_t rtmpServicePort[2];
    uint16_t enableSpeedLimit;
    int32_t activeCheckInterval;
    uint32_t speedLimitInBoundTotal;
    uint32_t speedLimitOutBoundTotal;
    uint32_t speedLimitInBoundPerConnection;
    uint32_t speedLimitOutBoundPerConnection;
    uint32_t speedBurstTolerance;
    uint32_t rtmpWindowSize;
    uint32_t rtmpTimeout;
    uint32_t rtmpAcceptInterval;
    char cdnServerIP[260];
    uint16_t cdnServicePort[2];
    uint32_t cdnTimeout;
};

// A field of a record and the core row it is read from.
struct QRZPrefBinding {
    QRZPrefKey row;
    void* field;
    uint32_t width;
};

// The record's fields by their rows, in row order; sets the defaults the rows do not give.
std::array<QRZPrefBinding, 15> QRZRtmpPrefBindings(QRZRtmpPrefRecord& record);

// The core server's table, in key order, and its row of one key.
const NW::PrefInfo* QRZPrefTable();
const NW::PrefInfo& QRZPrefRow(QRZPrefKey key);
