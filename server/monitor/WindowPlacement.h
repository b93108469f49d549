#pragma once
// Where a window that is being shown goes so that it stays reachable on the virtual screen.
struct ScreenRect {
    int left, top, right, bottom;
};

// The window's new top-left corner: a window whose left edge lies farther right than the
// virtual screen's width less a small caption's height moves left by the distance between its
// right edge and the work area's; one whose right edge lies left of the virtual screen's left
// edge plus that height moves to the work area's left edge; the same for the top and the
// height.
void KeepOnVirtualScreen(const ScreenRect& window, const ScreenRect& virtualScreen, const ScreenRect& workArea,
                         int smallCaption, int& left, int& top);
