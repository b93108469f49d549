#pragma once
// The splash screen at the start of the main dialog: the picture with the version and copyright,
// closed by its own timer (1) after two seconds, as with OK.
#include "vendarodlg/PictureDialog.h"

class DialogSplash : public PictureDialog {
  Q_OBJECT

 public:
  DialogSplash();

  static constexpr UINT_PTR kCloseTimer = 1;
  static constexpr UINT kShowMilliseconds = 2000;

 protected:
  void OnInitDialog() override;
  void SetTexts(const std::u16string& version, const std::u16string& copyright) override;
  void OnTimer(UINT_PTR id) override;
};
