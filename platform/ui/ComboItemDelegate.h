#pragma once
// The owner-drawn items of the two combo boxes: a highlighted or plain background and the text
// in white at an offset, drawn both in the list and in the selection field.
#include <QPainter>
#include <QStyledItemDelegate>

struct ComboItemLook {
  QRgb highlighted;
  QRgb plain;
  int inset;    // the item rectangle is made this much smaller on each side
  QPoint text;  // the text's offset from the (smaller) rectangle's top-left corner
};

class ComboItemDelegate : public QStyledItemDelegate {
 public:
  ComboItemDelegate(const ComboItemLook& look, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ComboItemLook look_;
};

// The text of an item at the look's offset within the rectangle, transparent, single line.
void DrawComboItemText(QPainter& painter, const QRect& item, const ComboItemLook& look, const QString& text,
                       QRgb colour);

class QComboBox;
// The dark field colours for the combo box's face and its popup list.
void UseDarkListColours(QComboBox& combo);
