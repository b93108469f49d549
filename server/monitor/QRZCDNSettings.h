#pragma once
// The CDN page of the QRZ sheet: the CDN server (shown, not edited) and the live cluster of
// source and edge servers.
#include "PageSettings.h"

class QRZCDNSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6200;

    explicit QRZCDNSettings(ConfigModel& model);

private:
    void UpdateEnabling() override;
};
