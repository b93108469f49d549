#pragma once
// The basic page of the QRZ sheet: address and port, connection and speed limits, workers and
// the media folders.
#include "PageSettings.h"

class QRZCoreSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6100;
    static constexpr int kFolders = 6110;
    static constexpr int kAddFolder = 6111;

    explicit QRZCoreSettings(ConfigModel& model);

    // Without media folders only the empty folder list loads, and the load gives false.
    bool Load() override;
    bool Save(std::string& error) override;
    void OnCommand(int id) override;
    // Appends a chosen folder to the list.
    void AddFolder(const std::string& folder);

private:
    void UpdateEnabling() override;
};
