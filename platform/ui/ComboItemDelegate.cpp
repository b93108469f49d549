/*
 * Draws combo items from a small look record holding colours, inset and text offset. The text
 * helper is separate from the delegate, so a combo box can draw its selection field by the same
 * rules.
 */
#include "platform/ui/ComboItemDelegate.h"

#include <QComboBox>

#include "platform/ui/DarkPalette.h"

ComboItemDelegate::ComboItemDelegate(const ComboItemLook& look, QObject* parent)
    : QStyledItemDelegate(parent), look_(look) {}

void ComboItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // With an inset of 2 and a text offset of (2,1), the text starts 4 pixels right and 3 down from
  // the item's corner.
  const QRect item = option.rect.adjusted(look_.inset, look_.inset, -look_.inset, -look_.inset);
  // Hovering counts as highlighted, as selection does.
  const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
  painter->fillRect(item, QColor(highlighted ? look_.highlighted : look_.plain));
  painter->setFont(option.font);
  DrawComboItemText(*painter, item, look_, index.data(Qt::DisplayRole).toString(), dark::kItemText);
}

void DrawComboItemText(QPainter& painter, const QRect& item, const ComboItemLook& look, const QString& text,
                       QRgb colour) {
  painter.setPen(QColor(colour));
  painter.drawText(item.adjusted(look.text.x(), look.text.y(), 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   text);
}

void UseDarkListColours(QComboBox& combo) {
  // Changing a copy of the combo box's own palette keeps the roles not set here.
  QPalette colours = combo.palette();
  for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
    colours.setColor(role, QColor(dark::kField));
  }
  colours.setColor(QPalette::Text, QColor(dark::kItemText));
  combo.setPalette(colours);
}
