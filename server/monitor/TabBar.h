#pragma once
// The tab bar of a sheet: a tab per page, and the page of the chosen tab shown in the display
// area below the tabs.
#include <QFrame>
#include <QTabBar>
#include <string>
#include <vector>

struct TabEntry {
    QWidget* page;
    std::string caption;
    std::string name; // the class name of the page
};

class TabBar {
public:
    // Makes the tab bar a child of the sheet, multi-line when asked.
    void Create(QWidget* parent, bool multiLine);
    void SetFont(const char* face, int height);
    void InsertTab(const TabEntry& entry);
    // Hides the page shown and shows the page of the index.
    void SelectPage(int index);
    // The tab bar takes the rectangle; the page shown takes its display area, 10 pixels
    // narrower and 55 pixels shorter.
    void ReSizeTo(const QRect& rect);
    int Selected() const { return m_selected; }
    QTabBar* Window() const { return m_tabs; }

private:
    QTabBar* m_tabs = nullptr;
    QFrame* m_frame = nullptr;
    std::vector<TabEntry> m_entries;
    int m_selected = -1;
};
