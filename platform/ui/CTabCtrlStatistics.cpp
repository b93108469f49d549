/*
 * Gives the base tab control its two greys and 0.
 */
#include "platform/ui/CTabCtrlStatistics.h"

#include "platform/ui/DarkPalette.h"

CTabCtrlStatistics::CTabCtrlStatistics(QWidget* parent) : PageTabControl(parent, {dark::kPanel, dark::kField}, 0) {}
