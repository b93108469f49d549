#pragma once
// The rows of the core server's key table. The converter's table takes them all, the process
// master's and the media access service's the ones they read too: each row is written once.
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

// The core server's table, in key order, and its row of one key.
const NW::PrefInfo* QRZPrefTable();
const NW::PrefInfo& QRZPrefRow(QRZPrefKey key);
