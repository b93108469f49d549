#pragma once
// What the two statistics pages of the Encoding Log share: what they read of the main dialog and
// their look (the rounded region, statics on the dark brush, the whole page dark).
#include <string>

#include "platform/ui/Dialog.h"

class StatusPanelOwner {
 public:
  virtual ~StatusPanelOwner() = default;
  // The panel's Video and Audio boxes.
  virtual bool IsVideoChecked() = 0;
  virtual bool IsAudioChecked() = 0;
  virtual std::u16string PrimaryServerUrl() = 0;
  virtual std::u16string BackupServerUrl() = 0;
};

class StatusPanel : public Dialog {
  Q_OBJECT

 public:
  StatusPanel(const DialogTemplate& dialog, QWidget* parent);

  bool OnInitDialog();

 protected:
  void paintEvent(QPaintEvent* event) override;
};
