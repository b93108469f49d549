#pragma once
// The usage-statistics opt-in: asks whether to take part in the product improvement programme
// and remembers "Don't ask me again" as "GlimmetDND" (REG_DWORD) under HKEY_CURRENT_USER,
// "Software\Quenmark\Quenmark Lumivex". The answer itself is the usage-tracking library's.
#include "vendarodlg/SettingsDialog.h"

class GlimmetDialog : public SettingsDialog {
  Q_OBJECT

 public:
  // optIn: the state UTGetOptIn gave, for the status line.
  explicit GlimmetDialog(int optIn);

  // At start-up nothing is shown while taking part (state 1), nor while declined (state 0) with
  // "GlimmetDND" 1; from the menu the dialog is always shown. "Yes, Participate" sets the state
  // to 1 and leaves the registry; any other end sets it to 0 and writes "GlimmetDND" (1 when
  // "Don't ask me again" is checked, else 0).
  static void AskOptIn(bool atStartup);

  bool DoNotAsk() const { return do_not_ask_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;

 private:
  bool do_not_ask_ = false;
};
