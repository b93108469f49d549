/*
 * Builds the static controls from QLabel; text is moved to the top because a label centres it
 * vertically by default.
 */
#include "platform/ui/StaticControls.h"

#include <QLabel>

namespace {
QLabel* MakeText(QWidget* parent, bool wrap) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(wrap);
  return label;
}
}  // namespace

QWidget* MakeStatic(QWidget* parent) { return MakeText(parent, true); }

QWidget* MakeStaticNoWrap(QWidget* parent) { return MakeText(parent, false); }

QWidget* MakePicture(QWidget* parent) { return new QLabel(parent); }
