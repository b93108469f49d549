#pragma once
// The monitor's dialogs and pages written as templates in code: each control's maker, id, text
// (UTF-8) and place in dialog units, which the base units of the template's font turn into
// pixels (x * base x / 4, y * base y / 8, rounded to the nearest).
#include <QFont>
#include <QRect>
#include <cstdint>
#include <string_view>
#include <vector>

class QWidget;

namespace TemplateStyle {
constexpr uint32_t kTabStop = 1u << 0;
constexpr uint32_t kDisabled = 1u << 1;
// A page inside another window rather than a window of its own.
constexpr uint32_t kChild = 1u << 2;
} // namespace TemplateStyle

struct TemplateControl {
    QWidget* (*make)(QWidget* parent);
    int id;
    std::string_view text;
    int x, y, cx, cy;
    uint32_t style;
};

struct WindowTemplate {
    int id;
    std::string_view title;
    int cx, cy;
    std::string_view fontFace;
    int pointSize;
    uint32_t style;
    std::vector<TemplateControl> controls;
};

template <class Control>
QWidget* MakeControl(QWidget* parent)
{
    return new Control(parent);
}

// Text at the top left on one line, cut where it ends.
QWidget* MakeLabel(QWidget* parent);
// A label for a picture.
QWidget* MakePicture(QWidget* parent);

struct TemplateUnits {
    int x;
    int y;
};

// The average width of the Latin letters (rounded up from the half) and the cell height.
TemplateUnits TemplateUnitsOf(const QFont& font);
QRect TemplateToPixels(const QRect& units, TemplateUnits base);
// The template's face (or its substitute) at its point size; the application's font when no
// font is installed at all.
QFont TemplateFont(const WindowTemplate& window);
