/*
 * Decides the colours of dialog controls and draws the frame around them. A family or a custom
 * handler answers each colour request with a ControlColours, and ApplyControlColours walks the
 * dialog's children, asks once per control part and writes the answer into that widget's palette.
 * The family and two-argument forms both funnel into the overload that also passes the control id.
 * The painting helpers work in client pixels and are independent of the palettes.
 */
#include "platform/ui/DialogLook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/Window.h"

using namespace look;

// The first four families answer completely inside the switch. The rest fall through to shared
// rules whose order matters, since the first match wins.
ControlColours DialogControlColours(DialogFamily family, WindowClass window, UINT request) {
  switch (family) {
    // This family and the next two ignore the window class, so a read-only edit, which asks with
    // CTLCOLOR_STATIC, gets the same colours as a label.
    case DialogFamily::InputString:
      return request == CTLCOLOR_EDIT ? ControlColours{kWhite, {}, kField} : ControlColours{kText, {}, kPanel};
    case DialogFamily::Metadata:
      return request == CTLCOLOR_EDIT ? ControlColours{kWhite, {}, kField} : ControlColours{kText, {}, kDark};
    case DialogFamily::Preview:
      return request == CTLCOLOR_EDIT ? ControlColours{kText, kDark, kDark} : ControlColours{kText, {}, kDark};
    case DialogFamily::MessageBox:
      // Without a text colour here, controls other than statics keep the text colour their palette
      // already has.
      return window == WindowClass::Static ? ControlColours{kWhite, kPanel, kPanel} : ControlColours{{}, {}, kPanel};
    default:
      break;
  }
  // The basic form and its two variants.
  const bool read_only_edit_as_edit =
      family == DialogFamily::ReadOnlyEditsAsEdits && window == WindowClass::Edit && request == CTLCOLOR_STATIC;
  // Combo boxes are tested by class before any request is looked at: they ask with CTLCOLOR_STATIC
  // and would otherwise get the label colours below.
  if (window == WindowClass::ComboBox) return {kWhite, kField, kField};
  if (window == WindowClass::ComboLBox) return {kText, kList, kList};
  // For example, a read-only edit gets kField in ReadOnlyEditsAsEdits, but in Basic it falls to
  // the static rule and gets kPanel.
  if (request == CTLCOLOR_EDIT || read_only_edit_as_edit) return {kText, kField, kField};
  if (request == CTLCOLOR_STATIC) {
    if (family == DialogFamily::StatusPanel) return {kText, {}, kDark};
    if (family == DialogFamily::ReadOnlyEditsAsEdits) return {kText, kPanel, kPanel};
    return {kText, {}, kPanel};
  }
  // Left over are the dialog itself and buttons, which are filled with the panel colour.
  return {kText, kField, kPanel};
}

namespace {
void SetColours(QWidget& widget, const ControlColours& colours, std::initializer_list<QPalette::ColorRole> fills,
                std::initializer_list<QPalette::ColorRole> texts) {
  // Starting from the widget's current palette keeps the roles that are not named in fills or
  // texts.
  QPalette palette = widget.palette();
  for (const QPalette::ColorRole role : fills) palette.setColor(role, QColor(colours.brush));
  if (colours.text) {
    for (const QPalette::ColorRole role : texts) palette.setColor(role, QColor(*colours.text));
  }
  widget.setPalette(palette);
}

void ColourEdit(QWidget& editor, bool read_only, const CtlColorHandlerById& on_ctl_color, int id) {
  // The state is read once, here, so a later change of read-only or enabled needs another
  // ApplyControlColours to show.
  const UINT request = read_only || !editor.isEnabled() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  SetColours(editor, on_ctl_color(WindowClass::Edit, request, id), {QPalette::Base}, {QPalette::Text});
}
}  // namespace

void ApplyControlColours(QWidget& dialog, const CtlColorHandler& on_ctl_color) {
  // Capturing the handler by reference is enough, because the wrapper is used only during this
  // call.
  ApplyControlColours(dialog, CtlColorHandlerById([&on_ctl_color](WindowClass window, UINT request, int) {
                        return on_ctl_color(window, request);
                      }));
}

void ApplyControlColours(QWidget& dialog, const CtlColorHandlerById& on_ctl_color) {
  SetColours(dialog, on_ctl_color(WindowClass::Dialog, CTLCOLOR_DLG, 0), {QPalette::Window}, {QPalette::WindowText});
  dialog.setAutoFillBackground(true);
  // Only direct children are visited, so the editor inside a CEditFlat is not met on its own and
  // is reached through its wrapper below.
  for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const int id = GetDlgCtrlID(control);
    // Id 0 is what the handler receives for the dialog itself, so children without an id are left
    // with their own palette.
    if (id == 0) continue;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      SetColours(*combo, on_ctl_color(WindowClass::ComboBox, CTLCOLOR_STATIC, id), {QPalette::Button},
                 {QPalette::ButtonText});
      // The drop-down list is a separate widget with its own palette, and asks under the combo's
      // id.
      SetColours(*combo->view(), on_ctl_color(WindowClass::ComboLBox, CTLCOLOR_LISTBOX, id), {QPalette::Base},
                 {QPalette::Text});
    } else if (auto* flat = qobject_cast<CEditFlat*>(control)) {
      // The inner editor is coloured rather than the wrapper, but the handler sees the wrapper's
      // id. Either kind of editor may be absent, hence the null checks.
      if (flat->LineEdit() != nullptr) ColourEdit(*flat->LineEdit(), flat->LineEdit()->isReadOnly(), on_ctl_color, id);
      if (flat->TextEdit() != nullptr) ColourEdit(*flat->TextEdit(), flat->TextEdit()->isReadOnly(), on_ctl_color, id);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
      ColourEdit(*line, line->isReadOnly(), on_ctl_color, id);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
      ColourEdit(*text, text->isReadOnly(), on_ctl_color, id);
    } else if (qobject_cast<QLabel*>(control) != nullptr) {
      SetColours(*control, on_ctl_color(WindowClass::Static, CTLCOLOR_STATIC, id), {QPalette::Window},
                 {QPalette::WindowText});
      // A QLabel does not fill its background by default, so the brush colour would not show
      // without this.
      control->setAutoFillBackground(true);
    } else if (qobject_cast<QAbstractButton*>(control) != nullptr) {
      SetColours(*control, on_ctl_color(WindowClass::Button, CTLCOLOR_BTN, id), {QPalette::Button},
                 {QPalette::ButtonText, QPalette::WindowText});
    }
  }
}

void ApplyControlColours(QWidget& dialog, DialogFamily family) {
  ApplyControlColours(
      dialog, [family](WindowClass window, UINT request) { return DialogControlColours(family, window, request); });
}

void DrawFramedPanel(QPainter& painter, const RECT& rect) {
  // The pen of 10 is centred on the rectangle's edge, so about 5 pixels fall outside it and 5
  // inside.
  FillRoundRect(painter, rect, qRgb(0, 0, 0), kPanel, 40, 10);
}

void DrawSeparator(QPainter& painter, int x_from, int x_to, int y, QRgb upper, QRgb lower) {
  Polyline(painter, {{x_from, y}, {x_to, y}}, upper);
  Polyline(painter, {{x_from, y + 1}, {x_to, y + 1}}, lower);
}

void PaintPanel(QPainter& painter, const QRect& client, int separator_y) {
  const RECT client_rect = ToRect(client);
  // A client area of 300 x 150 gives a panel of (2, 1, 297, 147).
  const RECT panel = MakeRect(client_rect.left + 2, client_rect.top + 1, client_rect.right - 3, client_rect.bottom - 3);
  DrawFramedPanel(painter, panel);
  // The end is the panel's width less 8, not an offset from its right edge: for that panel 297 - 2
  // - 8 = 287, so the last pixel drawn is at x = 286.
  DrawSeparator(painter, 4, panel.right - panel.left - 8, separator_y, kShadow, kList);
}

void SetRoundedRegion(QWidget* window) {
  QPainterPath shape;
  // QRectF takes a width and height, so starting at 1 with width - 1 ends exactly at the window's
  // width. The radius of 16 is half the corner's diameter.
  shape.addRoundedRect(QRectF(1, 1, window->width() - 1, window->height() - 1), 16, 16);
  SetWindowRgn(window, QRegion(shape.toFillPolygon().toPolygon()));
}

QFont TitleFont(const QWidget* control, int weight) {
  // The positive 8 asks for a cell height of 8 pixels, not 8 points.
  return CreateFontByFace(u"Arial Black", 8, weight).value_or(control->font());
}

void SetTitleLine(QWidget* title_static, std::u16string_view text) {
  title_static->setFont(TitleFont(title_static, 700));
  SetWindowText(title_static, text);
}
