#pragma once
// The model of the media access service's "Config/QRZAS_Configure.xml": 13 entries on the one
// page of the QRZAS sheet.
#include "ConfigModel.h"

class QRZASConfigModel : public ConfigModel {
public:
    static constexpr const char* kFileName = "Config/QRZAS_Configure.xml";
    static constexpr size_t kEntryCount = 13;

    // The program's instance, for the whole run.
    static QRZASConfigModel& Instance();

    QRZASConfigModel() { SetUpEntries(); }
    void SetUpEntries() override;
};
