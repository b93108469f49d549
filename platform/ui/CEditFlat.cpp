/*
 * Wraps a Qt editor in a widget that paints the frame around it. The constructor creates one
 * editor, gives it the field's colours and makes it the focus proxy, so focus set on the wrapper
 * lands in the edit.
 */
#include "platform/ui/CEditFlat.h"

#include <QPainter>
#include <QVBoxLayout>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/GdiDrawing.h"

namespace {
// The frame covers the system's edge (2 pixels) and as much again of the client area.
constexpr int kFrameWidth = 4;
}  // namespace

CEditFlat::CEditFlat(QWidget* parent, bool multi_line) : QWidget(parent) {
  QWidget* editor = nullptr;
  if (multi_line) {
    editor = text_ = new QPlainTextEdit(this);
    text_->setFrameShape(QFrame::NoFrame);
  } else {
    editor = line_ = new QLineEdit(this);
    line_->setFrame(false);
  }
  QPalette colours = editor->palette();
  colours.setColor(QPalette::Base, QColor(dark::kField));
  colours.setColor(QPalette::Text, QColor(dark::kCaption));
  editor->setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  // Child widgets paint over their parent, so without these margins the editor would hide the
  // frame. They stay when the frame is off and then show plain field colour.
  layout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
  layout->addWidget(editor);
  setFocusProxy(editor);
  setFocusPolicy(editor->focusPolicy());
}

void CEditFlat::SetFlatFrame(bool on) {
  flat_frame_ = on;
  update();
}

void CEditFlat::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark::kField));
  if (!flat_frame_) return;
  const RECT outer = ToRect(rect());
  FrameRect(painter, outer, 4, dark::kField);
  FrameRect(painter, MakeRect(outer.left + 2, outer.top + 2, outer.right - 2, outer.bottom - 2), 4, dark::kFrame, 8);
  FrameRect(painter, outer, 1, dark::kBlack, 8);
}
