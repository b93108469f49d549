#pragma once
// Pictures of the monitor's real windows under Xvfb: the window as the screen shows it, saved as
// a PNG, and checked against what the window painted.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>

inline QImage ScreenPictureOf(QWidget& window)
{
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    return window.screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The differing pixels inside the window's region (all of it without a mask); -1 for another size.
inline int DifferingPixels(const QImage& screen, QWidget& window)
{
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != painted.size()) return -1;
    const QRegion region = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
    int differing = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (region.contains(QPoint(x, y)) && screen.pixel(x, y) != painted.pixel(x, y)) ++differing;
    return differing;
}

// The pictures of a picture program: their folder and how many failed.
struct WindowPictures {
    QDir folder;
    int failures = 0;

    // Saves the window as the screen shows it in folder/name.png; a failure (with the reason on
    // stderr) when it is not shown or the screen does not show what it painted.
    void Take(QWidget& window, const char* name)
    {
        if (!QTest::qWaitForWindowExposed(&window)) return Fail(name, "not shown");
        QTest::qWait(200);
        const QImage screen = ScreenPictureOf(window);
        screen.save(folder.filePath(QString(name) + ".png"));
        if (const int differing = DifferingPixels(screen, window); differing != 0) {
            std::fprintf(stderr, "%s: the screen does not show what the window painted (%d pixels)\n", name, differing);
            ++failures;
        }
    }

    void Fail(const char* name, const char* why)
    {
        std::fprintf(stderr, "%s: %s\n", name, why);
        ++failures;
    }
};

// The main of a picture program, "<program> <folder for the pictures>": runs take inside the
// application; 1 when a picture failed.
inline int RunWindowPictures(int argc, char** argv, WindowPictures& pictures, const std::function<void()>& take)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
        return 2;
    }
    QApplication::setCursorFlashTime(0); // a steady caret: the screen and the painting agree
    pictures.folder = QDir(argv[1]);
    take();
    return pictures.failures == 0 ? 0 : 1;
}
