#pragma once
// The credits behind the About box: the credits text (resource 32774 of the type named
// "RT_RCDATA", 8-bit) in a read-only edit; an empty edit without the resource.
#include "platform/ui/Dialog.h"

class DialogCredits : public Dialog {
  Q_OBJECT

 public:
  explicit DialogCredits(QWidget* parent = nullptr);

  static constexpr int kText = 1171;
};
