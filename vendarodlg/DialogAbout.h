#pragma once
// The About box from the Help menu: the picture with the version and copyright as multi-colour
// texts, and the "Credits" button that shows the credits. A left click anywhere else closes it,
// as with OK.
#include "vendarodlg/PictureDialog.h"

class DialogAbout : public PictureDialog {
  Q_OBJECT

 public:
  DialogAbout();

  static constexpr int kCredits = 1158;

 protected:
  void OnInitDialog() override;
  void SetTexts(const std::u16string& version, const std::u16string& copyright) override;
  void OnCommand(int id) override;
  void mousePressEvent(QMouseEvent* event) override;
};
