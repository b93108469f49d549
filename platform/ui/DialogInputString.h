#pragma once
// Asks for one line of text: a framed panel with a title line, a label and a flat edit.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

class DialogInputString : public Dialog {
  Q_OBJECT

 public:
  DialogInputString(std::u16string_view title, std::u16string_view label, std::u16string_view text,
                    QWidget* parent = nullptr);

  // The edit's text after OK; empty after Cancel.
  const std::u16string& GetText() const { return text_; }

 protected:
  void OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::u16string text_;
};
