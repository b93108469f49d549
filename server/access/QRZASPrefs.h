#pragma once
// The media access service's preferences: its key table and the record the program reads its
// settings from ("Config/QRZAS_Configure.xml" below the program folder).
#include <cstdint>
#include <string>

#include "ServerPrefs.h"

enum QRZASPrefKey : uint32_t {
    kASMediaAccessServerIP,
    kASMediaAccessServerPort,
    kASMediaAccessServerToken,
    kASEnableIPv6,
    kASRunNumOfThreads,
    kASMediaAccessTimeout,
    kASRealMediaAccessTimeout,
    kASHttpServerIP,
    kASHttpServerPort,
    kASHttpServerToken,
    kASHttpEnableIPv6,
    kASHttpTimeout,
    kASRealHttpTimeout,
    kASIrdServerKey,
    kASIrdEdgeKey,
    kQRZASPrefKeyCount
};

// One field per key; port lists hold their first two ports.
struct QRZASPrefRecord {
    char mediaAccessServerIP[260];
    uint16_t mediaAccessServerPort[2];
    char mediaAccessServerToken[260];
    uint16_t enableIPv6;
    uint32_t runNumOfThreads;
    uint32_t mediaAccessTimeout;
    uint32_t realMediaAccessTimeout;
    char httpServerIP[260];
    uint16_t httpServerPort[2];
    char httpServerToken[260];
    uint16_t httpEnableIPv6;
    uint32_t httpTimeout;
    uint32_t realHttpTimeout;
    // Hexadecimal IRD handshake keys; empty keeps the built-in ones (with a warning).
    char irdServerKey[260];
    char irdEdgeKey[260];
};

class QRZASPrefs : public ServerPrefs {
public:
    // The process's instance, read on the first call; never deleted.
    static QRZASPrefs& Get();
    // Reads the file below the program folder (which ends with "/").
    explicit QRZASPrefs(const std::string& programFolder);

    const QRZASPrefRecord& Record() const { return m_record; }
    // Installs the IRD keys of the record for every IRD endpoint of the process.
    void ApplyIrdKeys() const;

private:
    void BindKeys();

    QRZASPrefRecord m_record{};
};
