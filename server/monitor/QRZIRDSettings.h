#pragma once
// The IRD page of the QRZ sheet: the IRD server's address and port and its time-out, shown
// and stored back; the template disables the page.
#include "PageSettings.h"

class QRZIRDSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6300;

    explicit QRZIRDSettings(ConfigModel& model);
};
