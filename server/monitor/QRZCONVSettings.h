#pragma once
// The auto-transcoding page of the QRZ sheet: the converter's scan, its file types, the HLS
// output for iOS devices and the fixed output size.
#include "PageSettings.h"

class QRZCONVSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6400;

    explicit QRZCONVSettings(ConfigModel& model);

private:
    std::vector<FreeSpin> FreeSpins() const override;
    void UpdateEnabling() override;
};
