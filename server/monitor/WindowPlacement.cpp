/*
 * Corrects the position of a window, not its size, by putting both axes through one rule.
 */
#include "WindowPlacement.h"

namespace {

int KeepOnAxis(int low, int high, int screenLow, int screenHigh, int workLow, int workHigh, int caption)
{
    // With a screen 1920 wide and a caption of 17 the bound is 1903: edges 1910 and 2410 move left
    // by 490 to 1420.
    if (low > screenHigh - screenLow - caption) return low - (high - workHigh);
    if (high < screenLow + caption) return workLow;
    return low;
}

} // namespace

void KeepOnVirtualScreen(const ScreenRect& window, const ScreenRect& virtualScreen, const ScreenRect& workArea,
                         int smallCaption, int& left, int& top)
{
    left = KeepOnAxis(window.left, window.right, virtualScreen.left, virtualScreen.right, workArea.left,
                      workArea.right, smallCaption);
    top = KeepOnAxis(window.top, window.bottom, virtualScreen.top, virtualScreen.bottom, workArea.top,
                     workArea.bottom, smallCaption);
}
