#include "QRZSheets.h"

#include "MonitorStrings.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"

// The pages are made before the sheet hands them over: the base only keeps their addresses.
QRZSheet::QRZSheet(QRZConfigModel& model)
    : ConfigSheet(model, IDS_QRZ_SHEET,
                  {{&m_core, IDS_TAB_CORE},
                   {&m_cdn, IDS_TAB_CDN},
                   {&m_ird, IDS_TAB_IRD},
                   {&m_conv, IDS_TAB_CONV},
                   {&m_misc, IDS_TAB_MISC}},
                  {&m_misc, &m_conv, &m_ird, &m_cdn, &m_core}),
      m_core(model), m_cdn(model), m_ird(model), m_conv(model), m_misc(model)
{
}

QRZASSheet::QRZASSheet(QRZASConfigModel& model)
    : ConfigSheet(model, IDS_QRZAS_SHEET, {{&m_page, IDS_TAB_QRZAS}}, {&m_page}), m_page(model)
{
}
