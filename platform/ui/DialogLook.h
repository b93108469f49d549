#pragma once
// The look of the encoder window's own dialogs: the colour table, the control colour rule with
// its family variants, the framed panel, the rounded window region and the title line.
#include <QFont>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/win32/Types.h"

namespace look {
constexpr QRgb kDark = qRgb(0x2D, 0x2D, 0x2D);    // background of log-type panels, preview, metadata
constexpr QRgb kField = qRgb(0x60, 0x60, 0x60);   // combo boxes and edits
constexpr QRgb kList = qRgb(0x4A, 0x4A, 0x4A);    // open combo lists; lower separator line
constexpr QRgb kPanel = qRgb(0x36, 0x36, 0x36);   // the framed panel; statics
constexpr QRgb kText = qRgb(0xCC, 0xCC, 0xCC);    // labels, lists, edits
constexpr QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);   // combo boxes (and edits of the simple rule)
constexpr QRgb kShadow = qRgb(0x22, 0x22, 0x22);  // upper separator line
}  // namespace look

// The requests of WM_CTLCOLOR (the kind of control asking).
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

// The window class of the control that asks ("ComboLBox" is an open combo list).
enum class WindowClass { Dialog, Button, ComboBox, ComboLBox, Edit, Static };

enum class DialogFamily {
  Basic,                 // DialogAdvanced, DialogAdvancedH264
  StatusPanel,           // DialogStatusEncoding, DialogStatusServer: statics on the dark brush
  ReadOnlyEditsAsEdits,  // DialogAutoAdjust, DialogTimecode, GlimmetDialog
  InputString,           // the simple rule
  Metadata,              // DialogMetadata, DialogMetadataList
  Preview,               // DialogPreview
  MessageBox,            // CVMSG
};

// What WM_CTLCOLOR answers. Every control writes its text transparently; nullopt leaves the
// device context's colour as it was.
struct ControlColours {
  std::optional<QRgb> text;
  std::optional<QRgb> background;  // behind text written opaquely
  QRgb brush;                      // what the control is erased and filled with
};

ControlColours DialogControlColours(DialogFamily family, WindowClass window, UINT request);

// A dialog's WM_CTLCOLOR handler.
using CtlColorHandler = std::function<ControlColours(WindowClass window, UINT request)>;

// Gives the dialog and each control of its template (its direct children with an id) the
// palette the handler answers for it: the brush as the fill, the text colour as the text. An
// edit that is read-only or disabled asks as a static, as on the system; apply again after
// changing that.
void ApplyControlColours(QWidget& dialog, const CtlColorHandler& on_ctl_color);
// The same for a handler that also asks by the control's id (0 for the dialog itself).
using CtlColorHandlerById = std::function<ControlColours(WindowClass window, UINT request, int id)>;
void ApplyControlColours(QWidget& dialog, const CtlColorHandlerById& on_ctl_color);
void ApplyControlColours(QWidget& dialog, DialogFamily family);

// A rounded rectangle with 40 x 40 corners, the panel fill and a black pen 10 pixels wide.
void DrawFramedPanel(QPainter& painter, const RECT& rect);
// One-pixel lines from x_from to before x_to: upper at y, lower at y + 1.
void DrawSeparator(QPainter& painter, int x_from, int x_to, int y, QRgb upper, QRgb lower);
// The settings dialogs' painter: the framed panel inside the client area and the title separator
// at separator_y.
void PaintPanel(QPainter& painter, const QRect& client, int separator_y);

// The window region: a rounded rectangle from (1, 1) to the window's width and height with
// 32 x 32 corners.
void SetRoundedRegion(QWidget* window);

// "Arial Black" of height 8 (or its substitute; the control's font when none is installed).
QFont TitleFont(const QWidget* control, int weight);
// The title static: the title font in bold and the text.
void SetTitleLine(QWidget* title_static, std::u16string_view text);
