#pragma once
// The program's own message box in the dark look: a rounded panel without caption, a picture, a
// short synopsis in a heavy font, a longer description and OK, or YES and NO.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/MessageBox.h"

// Of the message-box flags two matter: MB_ICONINFORMATION picks the information picture and
// MB_OKCANCEL shows YES and NO.
class CVMSG : public Dialog {
  Q_OBJECT

 public:
  CVMSG(std::u16string_view synopsis, std::u16string_view description, UINT flags, QWidget* parent);

 protected:
  void DoDataExchange();
  void OnInitDialog();
  ControlColours OnCtlColor(WindowClass window, UINT request) const;
  void OnPaint(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;

 private:
  std::u16string synopsis_;
  std::u16string description_;
  UINT flags_;
};

// Runs the message box modally, owned by the main window, on the UI thread (another thread posts
// the call). 1 for OK or YES, 2 for NO or when the box is cancelled.
int ShowMessageBox(std::u16string_view synopsis, std::u16string_view description, UINT flags);
