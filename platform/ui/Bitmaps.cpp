/*
 * Draws the controls' pictures in code and hands them out by number. Small builder functions each
 * make one kind of picture from colours or a state flag; Face supplies the bordered gradient under
 * the thumbs and the sign, settings and session buttons. MakeBitmaps runs the builders once, on
 * the first LoadBitmapResource call, and files the results in a map that stays unchanged from then
 * on. Callers share those images by reference, and a new number needs an entry in MakeBitmaps
 * before it can be looked up.
 */
#include "platform/ui/Bitmaps.h"

#include <QPainter>
#include <QPolygon>
#include <map>

#include "platform/ui/AboutPicture.h"
#include "platform/ui/Fonts.h"

namespace {
// The colour sets are filled by position, so reordering these fields would swap colours without a
// compile error.
struct FaceColours {
  QRgb top;
  QRgb bottom;
  QRgb border;
  QRgb light_edge;  // the left inner column
  QRgb dark_edge;   // the right inner column
};

// A vertical gradient inside a one-pixel border; the corners are the surround's colour.
QImage Face(int width, int height, const FaceColours& colours, QRgb surround) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // t runs from 0 on the top row to 256 on the last, so both end colours are reached exactly;
    // height must be at least 2 or this divides by zero. With height 23, row 11 gives t = 128, and
    // grey 90 over grey 60 blends to 75.
    const int t = y * 256 / (height - 1);
    const QColor top(colours.top), bottom(colours.bottom);
    const QRgb row =
        qRgb((top.red() * (256 - t) + bottom.red() * t) / 256, (top.green() * (256 - t) + bottom.green() * t) / 256,
             (top.blue() * (256 - t) + bottom.blue() * t) / 256);
    for (int x = 0; x < width; ++x) image.setPixel(x, y, row);
  }
  for (int y = 1; y < height - 1; ++y) {
    image.setPixel(1, y, colours.light_edge);
    image.setPixel(width - 2, y, colours.dark_edge);
  }
  for (int x = 0; x < width; ++x) {
    image.setPixel(x, 0, colours.border);
    image.setPixel(x, height - 1, colours.border);
  }
  for (int y = 0; y < height; ++y) {
    image.setPixel(0, y, colours.border);
    image.setPixel(width - 1, y, colours.border);
  }
  // Must follow the border loops, which paint the corners too; the surround's colour there makes
  // the face look rounded.
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1)}) {
    image.setPixel(corner, surround);
  }
  return image;
}

// 1 draws the face; the three pixels of each corner keep the background.
QImage ButtonMask() {
  constexpr int kWidth = 81, kHeight = 23;
  QImage mask(kWidth, kHeight, QImage::Format_Mono);
  // In a 1-bit image setPixel takes an index into this table, so 0 and 1 below mean black and
  // white.
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mask.fill(1);
  for (const QPoint corner : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1)}) {
    // Each listed pixel is mirrored into the other three corners: (1, 0) also clears (79, 0), (1,
    // 22) and (79, 22), which makes twelve pixels in all.
    mask.setPixel(corner.x(), corner.y(), 0);
    mask.setPixel(kWidth - 1 - corner.x(), corner.y(), 0);
    mask.setPixel(corner.x(), kHeight - 1 - corner.y(), 0);
    mask.setPixel(kWidth - 1 - corner.x(), kHeight - 1 - corner.y(), 0);
  }
  return mask;
}

struct BoxColours {
  QRgb border;
  QRgb fill;
  QRgb mark;
};

constexpr BoxColours kEnabledBox{qRgb(0x8C, 0x8C, 0x8C), qRgb(0x26, 0x26, 0x26), qRgb(0xE6, 0xE6, 0xE6)};
constexpr BoxColours kDisabledBox{qRgb(0x58, 0x58, 0x58), qRgb(0x30, 0x30, 0x30), qRgb(0x7C, 0x7C, 0x7C)};

QImage CheckBoxPicture(const BoxColours& colours, bool checked) {
  QImage image(12, 11, QImage::Format_RGB32);
  // The whole image takes the border colour first; refilling columns 1 to 10 and rows 1 to 9
  // leaves a one-pixel frame.
  image.fill(colours.border);
  for (int y = 1; y < 10; ++y) {
    for (int x = 1; x < 11; ++x) image.setPixel(x, y, colours.fill);
  }
  if (checked) {
    // A tick two pixels thick: down from (3, 5) to (5, 7), then up to (9, 3).
    for (int i = 0; i < 3; ++i) {
      image.setPixel(3 + i, 4 + i, colours.mark);
      image.setPixel(3 + i, 5 + i, colours.mark);
    }
    for (int i = 0; i < 4; ++i) {
      image.setPixel(6 + i, 5 - i, colours.mark);
      image.setPixel(6 + i, 6 - i, colours.mark);
    }
  }
  return image;
}

QImage RadioPicture(const BoxColours& colours, bool checked) {
  QImage image(13, 13, QImage::Format_RGB32);
  image.fill(qRgb(0x36, 0x36, 0x36));
  QPainter painter(&image);
  painter.setPen(QColor(colours.border));
  painter.setBrush(QColor(colours.fill));
  // With a one-pixel outline a size of 12 covers 13 pixels, the full image; the dot of size 4
  // likewise covers columns and rows 4 to 8, centred on pixel 6.
  painter.drawEllipse(0, 0, 12, 12);
  if (checked) {
    painter.setPen(QColor(colours.mark));
    painter.setBrush(QColor(colours.mark));
    painter.drawEllipse(4, 4, 4, 4);
  }
  return image;
}

QImage Thumb(QRgb top, QRgb bottom, QRgb grip) {
  // The two gradient colours serve as the edge columns too, so the left one is solid top colour
  // and the right one solid bottom colour.
  QImage image = Face(9, 15, {top, bottom, qRgb(0x1A, 0x1A, 0x1A), top, bottom}, qRgb(0x2D, 0x2D, 0x2D));
  for (int y = 4; y < 11; ++y) image.setPixel(4, y, grip);
  return image;
}

// The message box's pictures on the panel colour: an "i" in a disc (information) or a "!" in a
// triangle (every other message).
QImage MessagePicture(bool information) {
  QImage image(34, 28, QImage::Format_RGB32);
  image.fill(qRgb(0x36, 0x36, 0x36));
  QPainter painter(&image);
  painter.setPen(QColor(0x1E, 0x1E, 0x1E));
  painter.setBrush(QColor(0xB4, 0xB4, 0xB4));
  if (information) {
    painter.drawEllipse(4, 1, 25, 25);
  } else {
    painter.drawPolygon(QPolygon({QPoint(17, 1), QPoint(31, 26), QPoint(3, 26)}));
  }
  const QColor mark(0x2A, 0x2A, 0x2A);
  // Bar and dot swap places: for information the dot is on rows 6 to 8 above a bar on 11 to 20,
  // otherwise the bar is on 9 to 18 above a dot on 21 to 23.
  const int top = information ? 11 : 9;
  painter.fillRect(15, top, 4, 10, mark);
  painter.fillRect(15, information ? 6 : 21, 4, 3, mark);
  return image;
}

// The metadata page's "+" and "-" buttons: a small face with the sign on it.
QImage SignButton(const FaceColours& colours, bool plus, QRgb sign) {
  QImage image = Face(18, 18, colours, qRgb(0x2D, 0x2D, 0x2D));
  // Each stroke is two pixels thick and runs from 5 to 12, leaving five pixels free at either end
  // of the 18.
  for (int x = 5; x < 13; ++x) image.setPixel(x, 8, sign), image.setPixel(x, 9, sign);
  if (plus) {
    for (int y = 5; y < 13; ++y) image.setPixel(8, y, sign), image.setPixel(9, y, sign);
  }
  return image;
}

// The small square settings buttons of the Encoding Options panel: a face with three dots.
QImage SettingsButton(const FaceColours& colours, QRgb dots) {
  QImage image = Face(20, 20, colours, qRgb(0x2D, 0x2D, 0x2D));
  for (const int x : {5, 9, 13}) {
    for (int y = 9; y < 11; ++y) image.setPixel(x, y, dots), image.setPixel(x + 1, y, dots);
  }
  return image;
}

// The preview's mute box: a speaker on the panel's grey, crossed out while muted.
QImage SpeakerPicture(bool muted) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(qRgb(0x36, 0x36, 0x36));
  QPainter painter(&image);
  const QColor speaker(muted ? qRgb(0x8A, 0x8A, 0x8A) : qRgb(0xCC, 0xCC, 0xCC));
  painter.setPen(Qt::NoPen);
  painter.setBrush(speaker);
  painter.drawRect(2, 6, 3, 4);
  painter.drawPolygon(QPolygon({QPoint(5, 6), QPoint(9, 2), QPoint(9, 13), QPoint(5, 10)}));
  // The shapes above were filled without an outline; the lines need a pen again or nothing would
  // be drawn.
  painter.setPen(QPen(speaker, 1));
  if (muted) {
    painter.drawLine(11, 5, 14, 10);
    painter.drawLine(14, 5, 11, 10);
  } else {
    painter.drawLine(11, 6, 11, 9);
    painter.drawLine(13, 4, 13, 11);
  }
  return image;
}

// The main window's Start and Stop faces: a play triangle or a stop square and the word beside
// it, the pair centred (one pixel lower and to the right while pressed).
QImage SessionButton(const FaceColours& colours, bool start, QRgb mark, bool pressed) {
  QImage image = Face(133, 28, colours, qRgb(0x2D, 0x2D, 0x2D));
  QPainter painter(&image);
  const QString word = start ? QStringLiteral("Start") : QStringLiteral("Stop");
  const std::optional<QFont> font = CreateFontByFace(u"Arial", 15, 700);
  // Stays 0 when there is no font: the symbol is then placed as if an empty word followed it, and
  // no text is drawn.
  int wordWidth = 0;
  if (font) {
    painter.setFont(*font);
    wordWidth = painter.fontMetrics().horizontalAdvance(word);
  }
  constexpr int kSymbol = 10, kGap = 8;
  const int shift = pressed ? 1 : 0;
  // The word has to be measured first, as symbol and word are centred as one block. A word 35
  // pixels wide gives (133 - 10 - 8 - 35) / 2 = 40 for the symbol and 58 for the text; pressed,
  // both move by 1.
  const int left = (133 - kSymbol - kGap - wordWidth) / 2 + shift;
  const int top = (28 - kSymbol) / 2 + shift;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(mark));
  if (start) {
    painter.drawPolygon(QPolygon({QPoint(left, top), QPoint(left + kSymbol, top + kSymbol / 2),
                                  QPoint(left, top + kSymbol)}));
  } else {
    painter.drawRect(left, top, kSymbol, kSymbol);
  }
  if (font) {
    painter.setPen(QColor(mark));
    painter.drawText(QRect(left + kSymbol + kGap, shift, wordWidth + 2, 28), Qt::AlignLeft | Qt::AlignVCenter, word);
  }
  return image;
}

std::map<int, QImage> MakeBitmaps() {
  constexpr QRgb kPanel = qRgb(0x36, 0x36, 0x36);
  const FaceColours normal{qRgb(0x5A, 0x5A, 0x5A), qRgb(0x3C, 0x3C, 0x3C), qRgb(0x1E, 0x1E, 0x1E),
                           qRgb(0x6E, 0x6E, 0x6E), qRgb(0x32, 0x32, 0x32)};
  // Darker at the top and left than at the bottom and right, the reverse of the normal face, so
  // the button looks pushed in.
  const FaceColours pressed{qRgb(0x30, 0x30, 0x30), qRgb(0x48, 0x48, 0x48), qRgb(0x1E, 0x1E, 0x1E),
                            qRgb(0x28, 0x28, 0x28), qRgb(0x50, 0x50, 0x50)};
  const FaceColours focused{qRgb(0x5E, 0x5E, 0x5E), qRgb(0x40, 0x40, 0x40), qRgb(0x9A, 0x9A, 0x9A),
                            qRgb(0x72, 0x72, 0x72), qRgb(0x36, 0x36, 0x36)};
  const FaceColours disabled{qRgb(0x42, 0x42, 0x42), qRgb(0x3E, 0x3E, 0x3E), qRgb(0x2A, 0x2A, 0x2A),
                             qRgb(0x44, 0x44, 0x44), qRgb(0x3A, 0x3A, 0x3A)};
  std::map<int, QImage> bitmaps;
  bitmaps[201] = ButtonMask();
  bitmaps[202] = Face(81, 23, normal, kPanel);
  bitmaps[203] = Face(81, 23, pressed, kPanel);
  bitmaps[204] = Face(81, 23, focused, kPanel);
  bitmaps[205] = Face(81, 23, disabled, kPanel);
  bitmaps[206] = SettingsButton(normal, qRgb(0xCC, 0xCC, 0xCC));
  bitmaps[207] = SettingsButton(pressed, qRgb(0xCC, 0xCC, 0xCC));
  bitmaps[208] = SettingsButton(focused, qRgb(0xFF, 0xFF, 0xFF));
  bitmaps[209] = SettingsButton(disabled, qRgb(0x6A, 0x6A, 0x6A));
  for (const bool start : {true, false}) {
    const int first = start ? 222 : 226;
    bitmaps[first] = SessionButton(normal, start, qRgb(0xCC, 0xCC, 0xCC), false);
    bitmaps[first + 1] = SessionButton(pressed, start, qRgb(0xCC, 0xCC, 0xCC), true);
    bitmaps[first + 2] = SessionButton(focused, start, qRgb(0xFF, 0xFF, 0xFF), false);
    bitmaps[first + 3] = SessionButton(disabled, start, qRgb(0x6A, 0x6A, 0x6A), false);
  }
  for (const bool plus : {true, false}) {
    const int first = plus ? 210 : 214;
    bitmaps[first] = SignButton(normal, plus, qRgb(0xCC, 0xCC, 0xCC));
    bitmaps[first + 1] = SignButton(pressed, plus, qRgb(0xCC, 0xCC, 0xCC));
    bitmaps[first + 2] = SignButton(focused, plus, qRgb(0xFF, 0xFF, 0xFF));
    bitmaps[first + 3] = SignButton(disabled, plus, qRgb(0x6A, 0x6A, 0x6A));
  }
  bitmaps[218] = CheckBoxPicture(kEnabledBox, false);
  bitmaps[219] = CheckBoxPicture(kEnabledBox, true);
  bitmaps[220] = CheckBoxPicture(kDisabledBox, false);
  bitmaps[221] = CheckBoxPicture(kDisabledBox, true);
  // The radio numbers do not follow the check box's order: 269 is disabled and checked, 270
  // disabled and unchecked, so the check box's offsets cannot be added to 268.
  bitmaps[268] = RadioPicture(kEnabledBox, false);
  bitmaps[271] = RadioPicture(kEnabledBox, true);
  bitmaps[270] = RadioPicture(kDisabledBox, false);
  bitmaps[269] = RadioPicture(kDisabledBox, true);
  bitmaps[234] = Thumb(qRgb(0xB4, 0xB4, 0xB4), qRgb(0x8A, 0x8A, 0x8A), qRgb(0x4C, 0x4C, 0x4C));
  bitmaps[235] = MessagePicture(true);
  bitmaps[237] = MessagePicture(false);
  bitmaps[238] = SpeakerPicture(false);
  bitmaps[245] = AboutPicture();
  bitmaps[250] = SpeakerPicture(true);
  bitmaps[254] = Face(72, 22, normal, qRgb(0xEC, 0xEC, 0xEC));
  bitmaps[267] = Thumb(qRgb(0x5C, 0x5C, 0x5C), qRgb(0x4E, 0x4E, 0x4E), qRgb(0x3A, 0x3A, 0x3A));
  return bitmaps;
}
}  // namespace

const QImage& LoadBitmapResource(int number) {
  // A local static is initialised once even when several threads make the first call. A
  // QGuiApplication must exist by then, since some builders draw text. The map never changes
  // afterwards, so returned references stay valid until the program's statics are destroyed.
  static const std::map<int, QImage> bitmaps = MakeBitmaps();
  static const QImage none;
  const auto bitmap = bitmaps.find(number);
  return bitmap == bitmaps.end() ? none : bitmap->second;
}
