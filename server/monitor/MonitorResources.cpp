/*
 * Paints the monitor's icons, lamps and banner in code with QPainter. The first lookup paints the
 * whole set into a static map; later ones only search it and return references into it, which stay
 * valid while the program runs.
 */
#include "MonitorResources.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <map>

namespace {

// A server cabinet with a lamp: grey for the stopped icon, lit for the running one.
QImage Icon(QColor lamp)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the area around the cabinet must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(3, 1, 10, 14, QColor(70, 78, 92));
    painter.fillRect(4, 2, 8, 3, QColor(150, 160, 175));
    painter.fillRect(4, 6, 8, 3, QColor(150, 160, 175));
    painter.fillRect(8, 11, 4, 3, lamp);
    return image;
}

// A round lamp: red for a stopped service, green for a running one.
QImage Lamp(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(160));
    painter.setBrush(colour);
    // The circle spans 2.5 to 13.5; half of the 1 pixel pen on each side makes that 2 to 14,
    // inside the 16 pixels.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    painter.setBrush(colour.lighter(160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(5, 4.5, 4, 3));
    return image;
}

QImage Banner()
{
    QImage image(524, 62, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 524, 0);
    fill.setColorAt(0, QColor(16, 52, 110));
    fill.setColorAt(1, QColor(60, 130, 200));
    painter.fillRect(image.rect(), fill);
    painter.setPen(Qt::white);
    QFont font("Liberation Sans");
    // Pixels, not points: the text must fit the 62 pixel height whatever the screen's density.
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(18, 0, 500, 62), Qt::AlignVCenter | Qt::AlignLeft, "Mervik Media Server");
    return image;
}

const std::map<int, QImage>& Resources()
{
    // Banner uses a QFont, which needs the application object, so the first lookup must come after
    // that is made.
    static const std::map<int, QImage> resources = {
        {IDI_STOPPED, Icon(QColor(120, 120, 120))},
        {IDI_RUNNING, Icon(QColor(40, 200, 60))},
        {IDB_SERVICE_STOPPED, Lamp(QColor(200, 40, 40))},
        {IDB_SERVICE_RUNNING, Lamp(QColor(40, 180, 60))},
        {IDB_BANNER, Banner()},
    };
    return resources;
}

} // namespace

const QImage& LoadMonitorResource(int number)
{
    static const QImage none;
    auto found = Resources().find(number);
    return found == Resources().end() ? none : found->second;
}
