#pragma once
// The template of a configuration page: its controls with their kind, id, caption, place and
// size in dialog units, and whether the template disables them.
#include <initializer_list>
#include <string>
#include <vector>

enum class ControlKind {
    kLabel,
    kGroup,
    kCheck,
    kRadio,
    kEdit,
    kDigits,    // an edit box that takes digits only
    kMasked,    // an edit box that shows its text as dots (passwords and tokens)
    kMultiLine, // an edit box of several lines
    kIpAddress,
    kUpDown,
    kCombo,
    kButton,
};

struct PageControl {
    static constexpr int kStatic = -1; // labels and group boxes

    ControlKind kind;
    int id;
    std::string text;
    int x, y, cx, cy;
    bool disabled = false;
};

struct PageLayout {
    // The size of every page: the display area of the sheet's tab bar.
    static constexpr int kWidth = 322;
    static constexpr int kHeight = 186;

    int id = 0;
    std::vector<PageControl> controls;

    const PageControl* Find(int id) const;
};

// Writes a page template row by row. Heights default to a text row; labels sit two units
// lower than the field they name.
class LayoutBuilder {
public:
    explicit LayoutBuilder(int id) { m_layout.id = id; }

    LayoutBuilder& Group(const char* text, int x, int y, int cx, int cy);
    LayoutBuilder& Label(const char* text, int x, int y, int cx);
    LayoutBuilder& Add(ControlKind kind, int id, const char* text, int x, int y, int cx, int cy = 12);
    // A label and the field it names on one row.
    LayoutBuilder& Field(ControlKind kind, int id, const char* label, int x, int y, int labelWidth, int cx);
    // A number field: the check box with its caption, the edit box, the up-down control and the
    // unit after them.
    LayoutBuilder& Number(int check, int edit, int spin, const char* text, const char* unit, int x, int y,
                          int checkWidth);
    // The same with the edit box, the up-down control and the unit on the row below.
    LayoutBuilder& NumberOnTwoRows(int check, int edit, int spin, const char* text, const char* unit, int x, int y,
                                   int checkWidth);
    // The template disables these controls.
    LayoutBuilder& Disable(std::initializer_list<int> ids);
    PageLayout Build() { return m_layout; }

private:
    LayoutBuilder& NumberAt(int check, int edit, int spin, const char* text, const char* unit, int x, int y,
                            int checkWidth, int editX, int editY);

    PageLayout m_layout;
};
