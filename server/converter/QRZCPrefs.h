#pragma once
// The converter's preferences: every key of the core server's "Config/QRZ_Configure.xml" (the
// media folders among them) and the converter's own keys in the same file.
#include <cstdint>
#include <string>

#include "QRZPrefs.h"

struct QRZCPrefRecord {
    char convServerHost[1024];
    uint32_t tsSegmentDuration;
    uint32_t fileScanInterval;
    char convFileExtList[1024];
    uint16_t enableAutoConv;
    uint16_t enableIOS;
    uint16_t enableFixedWH;
    uint32_t fixedWidth;
    uint32_t fixedHeight;
};

class QRZCPrefs : public QRZPrefs {
public:
    // The process's instance, read on the first call; never deleted.
    static QRZCPrefs& Get();
    explicit QRZCPrefs(const std::string& programFolder);

    // Media folder number index of this instance, or null.
    static const char* GetMediaFolder(uint32_t index) { return Get().GetMediaFolderAt(index); }
    // The converter's own keys; ConvServerPort and the media folders are the core server's.
    const QRZCPrefRecord& ConverterRecord() const { return m_converter; }

private:
    QRZCPrefRecord m_converter{};
};
