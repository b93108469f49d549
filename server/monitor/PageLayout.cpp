/*
 * Builds a page template as one flat list of controls, in the order of the calls. Each builder
 * call appends to the layout the builder holds and returns the builder, so a page is written as a
 * chain that ends in Build. The field and number rows are composed of plain Add and Label calls,
 * so one row becomes two to four controls.
 */
#include "PageLayout.h"

namespace {

constexpr int kRow = 12;
constexpr int kNumberWidth = 30;
constexpr int kSpinWidth = 9;

} // namespace

// Returns the first match. Labels and group boxes share kStatic, so only real ids single out one
// control. The pointer leads into the vector and is valid only until controls changes.
const PageControl* PageLayout::Find(int id) const
{
    for (const PageControl& control : controls)
        if (control.id == id) return &control;
    return nullptr;
}

LayoutBuilder& LayoutBuilder::Group(const char* text, int x, int y, int cx, int cy)
{
    return Add(ControlKind::kGroup, PageControl::kStatic, text, x, y, cx, cy);
}

LayoutBuilder& LayoutBuilder::Label(const char* text, int x, int y, int cx)
{
    return Add(ControlKind::kLabel, PageControl::kStatic, text, x, y + 2, cx, 8);
}

LayoutBuilder& LayoutBuilder::Add(ControlKind kind, int id, const char* text, int x, int y, int cx, int cy)
{
    m_layout.controls.push_back({kind, id, text, x, y, cx, cy});
    return *this;
}

LayoutBuilder& LayoutBuilder::Field(ControlKind kind, int id, const char* label, int x, int y, int labelWidth, int cx)
{
    Label(label, x, y, labelWidth);
    return Add(kind, id, "", x + labelWidth + 2, y, cx);
}

LayoutBuilder& LayoutBuilder::Number(int check, int edit, int spin, const char* text, const char* unit, int x, int y,
                                     int checkWidth)
{
    return NumberAt(check, edit, spin, text, unit, x, y, checkWidth, x + checkWidth + 2, y);
}

LayoutBuilder& LayoutBuilder::NumberOnTwoRows(int check, int edit, int spin, const char* text, const char* unit, int x,
                                              int y, int checkWidth)
{
    return NumberAt(check, edit, spin, text, unit, x, y, checkWidth, x + 12, y + 11);
}

// For x 10 and checkWidth 100 on one row, the edit box starts at 112, the up-down control at 142
// and the unit at 154. An empty unit adds no label.
LayoutBuilder& LayoutBuilder::NumberAt(int check, int edit, int spin, const char* text, const char* unit, int x, int y,
                                       int checkWidth, int editX, int editY)
{
    Add(ControlKind::kCheck, check, text, x, y + 1, checkWidth, 10);
    Add(ControlKind::kDigits, edit, "", editX, editY, kNumberWidth, kRow);
    Add(ControlKind::kUpDown, spin, "", editX + kNumberWidth, editY, kSpinWidth, kRow);
    if (unit[0] != '\0') Label(unit, editX + kNumberWidth + kSpinWidth + 3, editY, 60);
    return *this;
}

// Marks only controls already added, so it belongs after them in the chain; unknown ids are
// ignored.
LayoutBuilder& LayoutBuilder::Disable(std::initializer_list<int> ids)
{
    for (int id : ids)
        for (PageControl& control : m_layout.controls)
            if (control.id == id) control.disabled = true;
    return *this;
}
