#pragma once
// The model of the core server's "Config/QRZ_Configure.xml" (also read by the converter and the
// process master): 55 entries on the five pages of the QRZ sheet, and the media-folder list.
#include "ConfigModel.h"

class QRZConfigModel : public ConfigModel {
public:
    static constexpr const char* kFileName = "Config/QRZ_Configure.xml";
    static constexpr size_t kEntryCount = 55;

    // The program's instance, for the whole run.
    static QRZConfigModel& Instance();

    QRZConfigModel() { SetUpEntries(); }
    void SetUpEntries() override;

protected:
    bool HasFolderList() const override { return true; }
};
