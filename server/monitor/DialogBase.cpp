/*
 * Places dialogs and shows them: one method brings a frame back onto the screens, the other
 * centres on the parent.
 */
#include "DialogBase.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "WindowPlacement.h"

void DialogBase::Display(bool show)
{
    if (show) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect frame = frameGeometry(), virtualScreen = screen->virtualGeometry();
            const QRect work = screen->availableGeometry();
            const auto rect = [](const QRect& r) {
                // QRect's right() and bottom() are the last pixels inside, so adding 1 gives
                // exclusive edges: left 0 and width 1920 have right() 1919 and edge 1920.
                return ScreenRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            };
            // The height of a small caption.
            const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight) * 3 / 4;
            int left = frame.left(), top = frame.top();
            KeepOnVirtualScreen(rect(frame), rect(virtualScreen), rect(work), caption, left, top);
            move(left, top);
        }
    }
    setVisible(show);
}

void DialogBase::CenterOnParent()
{
    // Without a parent the window is shown where it stands.
    if (const QWidget* parent = parentWidget()) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
}
