#pragma once
// The core server's preferences: its key table, the record the program reads its settings from,
// and the media folders that stream names and HTTP paths resolve against.
#include <cstdint>
#include <string>

#include "QRZPrefRows.h"
#include "ServerPrefs.h"


// One field per key (RtmpMediaFileFolder has none), those the master reads too in the base;
// port lists hold their first two ports.
struct QRZPrefRecord : QRZRtmpPrefRecord {
    int32_t maximumConnections;
    uint16_t enableBreadOnAssert;
    uint16_t enableAutoRestart;
    uint32_t runNumberOfThreads;
    uint16_t enableIPv6;
    uint32_t realRtmpTimeout;
    char rtmpImageFolder[260];
    uint16_t enableEdgeServer;
    char sourceServerServiceIP[260];
    uint16_t sourceServerServicePort[2];
    char sourceServerSyncIP[260];
    uint16_t sourceServerSyncPort[2];
    char sourceServerSyncToken[260];
    uint16_t enableSourceServer;
    char localServerSyncIP[260];
    uint16_t localServerSyncPort[2];
    char localServerSyncToken[260];
    char irdReportUrl[260];
    uint16_t enableMediaAccess;
    char mediaAccessServerIP[260];
    uint16_t mediaAccessServerPort[2];
    char mediaAccessServerToken[260];
    uint16_t convServerPort;
    // The IRD handshake keys as hexadecimal text; empty for the built-in ones.
    char irdServerKey[260];
    char irdEdgeKey[260];
    // Seconds from an HTTP connection's start to its complete request head; 0: no limit.
    uint32_t httpHeadTimeout;
    // The total of the live publishers' kept history, in MiB.
    uint32_t maxKeptHistoryMB;
};

class QRZPrefs : public ServerPrefs {
public:
    static constexpr uint32_t kMaxMediaFolders = 20;
    static constexpr uint32_t kMaxFolderLength = 511;

    // The process's instance, made on the first call from "Config/QRZ_Configure.xml" beside the
    // program; never deleted.
    static QRZPrefs& Get();

    // Reads the file below the program folder (which ends with "/").
    explicit QRZPrefs(const std::string& programFolder);

    // The record is written only while the file is read, before other threads start.
    const QRZPrefRecord& Record() const { return m_record; }

    // The first media folder holding the relative name as a file: 1 with its path, else 0. Names
    // that climb out of the folders ("..") or are absolute find nothing.
    int FindMediaFileIn(const char* name, std::string& result);
    // Media folder number index (ends with "/"), or null.
    const char* GetMediaFolderAt(uint32_t index);

    // Makes IrdServerKey and IrdEdgeKey the process's IRD keys.
    void ApplyIrdKeys() const;

    // The same for the process's instance, as plain functions for the RTMP and HTTP sides.
    static int FindMediaFile(const char* name, std::string& result);
    static const char* GetMediaFolder(uint32_t index);

protected:
    // A table that holds the core server's rows with ConvServerPort at the given key number;
    // binds the core keys and reads nothing yet.
    QRZPrefs(const std::string& programFolder, const NW::PrefInfo* table, uint32_t keyCount, const char* className,
             uint32_t convServerPortKey);

private:
    void BindKeys(uint32_t convServerPortKey);
    // Builds the folder table once; true when there is at least one folder.
    bool PrepareMediaFolders();

    std::string m_programFolder;
    QRZPrefRecord m_record{};
    char m_folders[kMaxMediaFolders][kMaxFolderLength + 1] = {};
    uint32_t m_folderCount = 0;
    bool m_foldersPrepared = false;
};
