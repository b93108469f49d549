#pragma once
// The statistics tabs inside the Encoding Log page: two page tabs from index 0, the colours of
// the main strip with its two greys swapped, and no collapse tab.
#include "platform/ui/PageTabControl.h"

class CTabCtrlStatistics : public PageTabControl {
  Q_OBJECT

 public:
  explicit CTabCtrlStatistics(QWidget* parent = nullptr);
};
