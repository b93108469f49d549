#pragma once
// The two sheets of the monitor: the QRZ sheet with the five pages of the core server's file,
// and the QRZAS sheet with the access service's page.
#include "ConfigSheet.h"
#include "QRZASSettings.h"
#include "QRZCDNSettings.h"
#include "QRZCONVSettings.h"
#include "QRZCoreSettings.h"
#include "QRZIRDSettings.h"
#include "QRZMiscSettings.h"

class QRZConfigModel;
class QRZASConfigModel;

class QRZSheet : public ConfigSheet {
public:
    explicit QRZSheet(QRZConfigModel& model);
    // Where the general page's warnings go.
    void SetLog(std::function<void(const std::string& line)> log) { m_misc.SetLog(std::move(log)); }

    QRZCoreSettings m_core;
    QRZCDNSettings m_cdn;
    QRZIRDSettings m_ird;
    QRZCONVSettings m_conv;
    QRZMiscSettings m_misc;
};

class QRZASSheet : public ConfigSheet {
public:
    explicit QRZASSheet(QRZASConfigModel& model);

    QRZASSettings m_page;
};
