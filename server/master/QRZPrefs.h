#pragma once
// The process master's preferences: its key table over "Config/QRZ_Configure.xml" (the file it
// shares with the core server and the converter), the record it reads them from, and the
// account password decoded from its stored form. A class of its own, apart from the core
// server's of the same name: no program links both.
#include <cstdint>
#include <string>

#include "QRZPrefRows.h"
#include "ServerPrefs.h"

namespace QRZMaster {

// Key numbers, in table order: first the core server's rows the master takes (RtmpBindIPAddr to
// CdnTimeout, without RealRtmpTimeout and RtmpImageFolder), then the master's own.
enum QRZPrefKey : uint32_t {
    kCoreRowCount = 16,
    kIrdServerIP = kCoreRowCount,
    kIrdServicePort,
    kIrdReportInterval,
    kIrdTimeout,
    kRealIrdTimeout,
    kEnableUserMode,
    kDomainToRun,
    kUserName,
    kPassword,
    // The key text of the stored password, shared with the server monitor.
    kStoredPasswordKey,
    kQRZPrefKeyCount
};

// One field per key (RtmpMediaFileFolder has none), those of the core rows in the base.
struct QRZPrefRecord : ::QRZRtmpPrefRecord {
    char irdServerIP[260];
    uint16_t irdServicePort;
    uint32_t irdReportInterval;
    uint32_t irdTimeout;
    uint32_t realIrdTimeout;
    uint16_t enableUserMode;
    char domainToRun[260];
    char userName[260];
    char password[260];
    char storedPasswordKey[260];
};

class QRZPrefs : public ServerPrefs {
public:
    // The process's instance, read on the first call from the file below the program folder;
    // never deleted.
    static QRZPrefs& Get();
    // Reads "Config/QRZ_Configure.xml" below the program folder (which ends with "/").
    explicit QRZPrefs(const std::string& programFolder);

    const QRZPrefRecord& Record() const { return m_record; }

    // The account password, decoded from the stored Password value on the first call; empty
    // when none is stored or the stored value is refused (logged).
    std::string GetPassword();

private:
    void BindKeys();

    QRZPrefRecord m_record{};
    std::string m_key;
    bool m_decoded = false;
};

} // namespace QRZMaster
