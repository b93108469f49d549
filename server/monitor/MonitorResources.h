#pragma once
// The monitor's icons and bitmaps by resource number, pictures of our own drawn once:
//   107 icon, no service runs; 108 icon, at least one runs (16 x 16);
//   111 service stopped, 112 service running (16 x 16); 114 the main dialog's banner (524 x 62).
#include <QImage>

enum MonitorResourceId : int {
    IDI_STOPPED = 107,
    IDI_RUNNING = 108,
    IDB_SERVICE_STOPPED = 111,
    IDB_SERVICE_RUNNING = 112,
    IDB_BANNER = 114,
};

// A null image for another number.
const QImage& LoadMonitorResource(int number);
