#pragma once
// The window program's icons by resource number: pictures of our own, at the system icon size.
//   128 the program's icon (the window's icon, and what a minimised window shows).
#include <QImage>
#include <QPainter>

// SM_CXICON, SM_CYICON.
constexpr int kSystemIconSize = 32;

// A null image for a number that is not one of these.
const QImage& LoadIconResource(int number);

// DrawIcon: the icon's own pixels at (x, y), its transparent ones leaving what is there.
void DrawIcon(QPainter& painter, int x, int y, const QImage& icon);
