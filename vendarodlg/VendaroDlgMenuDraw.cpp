// The main dialog's owner-drawn menu: its items on the dialog's brush, grey while they cannot be
// used; and the line it draws over the light edge under the menu bar.
#include "platform/ui/DialogLook.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/QtText.h"
#include "vendarodlg/MainMenu.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Draws the dialog's menu items itself. MakeMenuOwnerDrawn walks the menu tree once, keeps each
// item's text in m_menuTexts and gives the item a pointer to it. OnMeasureItem and OnDrawItem
// later get the text back through that pointer, and pass on items that are not menu items to the
// base Dialog. A separate routine paints a dark line just above the client area.
constexpr QRgb kGreyedText = qRgb(0x60, 0x60, 0x60);
constexpr QRgb kItemText = qRgb(0xC0, 0xC0, 0xC0);
constexpr QRgb kFocusText = qRgb(0xCC, 0xCC, 0xCC);
constexpr QRgb kSelectedText = qRgb(0xFF, 0xFF, 0xFF);

// Valid only for item data set by MakeMenuOwnerDrawn, and only while the strings in m_menuTexts
// stay where they are.
const std::u16string& ItemText(DWORD_PTR itemData) { return *reinterpret_cast<const std::u16string*>(itemData); }
}  // namespace

void CVendaroDlg::MakeMenuOwnerDrawn(Menu* menu) {
  if (menu == nullptr) return;
  menu->SetMenuBackground(look::kDark);
  for (int position = 0; position < menu->GetMenuItemCount(); ++position) {
    m_menuTexts.push_back(menu->GetMenuString(position));
    // The item keeps the address of the stored string, so m_menuTexts must be a container whose
    // push_back leaves earlier elements in place.
    menu->ModifyMenuOwnerDrawn(position, reinterpret_cast<DWORD_PTR>(&m_menuTexts.back()));
    // An item without a submenu gives null here, which ends the recursion.
    MakeMenuOwnerDrawn(menu->GetSubMenu(position));
  }
}

void CVendaroDlg::OnMeasureItem(int id, MEASUREITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU) return Dialog::OnMeasureItem(id, item);
  item.itemWidth = static_cast<UINT>(fontMetrics().horizontalAdvance(ToQString(ItemText(item.itemData))));
}

// The item's own disabled flags decide first. Only Open Profile is also checked against the live
// session and outputs, and not before the panel exists.
bool CVendaroDlg::IsMenuItemGreyed(UINT itemId, UINT itemState) {
  if (itemState & (ODS_DISABLED | ODS_GRAYED)) return true;
  if (itemId != kOpenProfileCommand || m_panel == nullptr) return false;
  const OutputStates states = ReadOutputStates(m_engine, Targets());
  return m_sessionState == 1 || states.Connected() || states.Reconnecting();
}

void CVendaroDlg::OnDrawItem(int id, DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU) return Dialog::OnDrawItem(id, item);
  const bool greyed = IsMenuItemGreyed(item.itemID, item.itemState);
  QRgb colour = greyed ? kGreyedText : kItemText;
  if (item.itemAction != ODA_DRAWENTIRE && !greyed) {
    // Focus is tested first, so an item with both flags gets kFocusText. A greyed item keeps its
    // grey in either state.
    if (item.itemState & ODS_FOCUS) {
      colour = kFocusText;
    } else if (item.itemState & ODS_SELECTED) {
      colour = kSelectedText;
    }
  }
  QPainter& dc = *item.hDC;
  dc.setPen(QColor(colour));
  const RECT& r = item.rcItem;
  dc.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
              ToQString(u"  " + ItemText(item.itemData)));
}

void CVendaroDlg::DrawCaptionSeparator(QPainter& window) {
  const QRect client = ClientRect();
  // Takes the side borders as equal and the bottom one as wide as they are. A window of 816 by 638
  // with a client area of 800 by 600 gives a border of 8 and y = 638 - 600 - 8 - 1 = 29, the row
  // just above the client area.
  const int border = (width() - client.width()) / 2;
  const int y = height() - client.height() - border - 1;
  Polyline(window, {QPoint(border, y), QPoint(border + client.width(), y)}, look::kDark);
}
