#pragma once
// The page of the QRZAS sheet: the token distribution to the core servers and the token
// service over HTTP, their workers and time-outs.
#include "PageSettings.h"

class QRZASSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6700;

    explicit QRZASSettings(ConfigModel& model);
};
