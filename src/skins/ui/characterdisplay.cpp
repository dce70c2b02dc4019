/*
 * Draws short texts from a glyph bitmap instead of a font. CellOf maps each character to a column
 * and row in the bitmap's grid of equal cells, and TCharacterDisplay copies those cells, scaled by
 * Zoom, left to right across the widget. The two layout functions give the cell size, gaps, margin
 * and row set of the title and time displays. SetBitmap takes the background colour from the
 * bitmap, SetText turns the text to upper case, and both ask for a repaint.
 */
#include "characterdisplay.h"

#include "platform/paths.h"

#include <QFile>
#include <QPainter>

TCellLayout TitleDisplayLayout() {
    // Five-pixel glyphs are too small to read at screen size: drawn twice as large (two lines
    // still fit the 30-pixel bar), with a pixel between characters so that wide letters (M, W)
    // do not touch their neighbours.
    return {{5, 6}, 0, 1, 2, 2, TNumberType::LettersDigits, 2};
}
// A 10x13 cell at zoom 1, with no gap between digits and one row. sizeHint gives 2*2 + 10*10 = 104
// wide and 3 + (13 + 1) + 2 = 19 high.
TCellLayout TimeDisplayLayout() {
    return {{10, 13}, 1, 0, 2, 3, TNumberType::Digits};
}

// Digits mode has one row: digits in columns 0-9, then '-' and ':'. The letters mode puts A-Z on
// row 0 and digits on row 1, with signs in the remaining columns; e.g. 'C' is (2,0) and '7' is
// (7,1). Lower-case letters have no cell; SetText upper-cases them first.
std::optional<QPoint> CellOf(QChar c, TNumberType type) {
    const char16_t u = c.unicode();
    if (type == TNumberType::Digits) {
        if (u >= '0' && u <= '9')
            return QPoint(u - '0', 0);
        if (u == '-')
            return QPoint(10, 0);
        if (u == ':')
            return QPoint(11, 0);
        return std::nullopt;
    }
    if (u >= 'A' && u <= 'Z')
        return QPoint(u - 'A', 0);
    if (u >= '0' && u <= '9')
        return QPoint(u - '0', 1);
    switch (u) {
    case '"':
        return QPoint(26, 0);
    case '@':
        return QPoint(27, 0);
    case ' ':
        return QPoint(29, 0);
    case '~':
        return QPoint(10, 1);
    case ':':
        return QPoint(12, 1);
    case '(':
        return QPoint(13, 1);
    case ')':
        return QPoint(14, 1);
    case '-':
        return QPoint(15, 1);
    // Both quote marks share one cell, as do ',' and '.'.
    case '\'':
    case '`':
        return QPoint(16, 1);
    case '!':
        return QPoint(17, 1);
    case '_':
        return QPoint(18, 1);
    case '+':
        return QPoint(19, 1);
    case '\\':
        return QPoint(20, 1);
    case '/':
        return QPoint(21, 1);
    case '[':
        return QPoint(22, 1);
    case ']':
        return QPoint(23, 1);
    case '^':
        return QPoint(24, 1);
    case '&':
        return QPoint(25, 1);
    case '%':
        return QPoint(26, 1);
    case ',':
    case '.':
        return QPoint(27, 1);
    case '=':
        return QPoint(28, 1);
    case '$':
        return QPoint(29, 1);
    case '*':
        return QPoint(30, 1);
    default:
        return std::nullopt;
    }
}

TCharacterDisplay::TCharacterDisplay(TCellLayout layout, QWidget* parent)
    : QWidget(parent), FLayout(layout) {}

// The bottom-left pixel gives the background. A null bitmap keeps the previous colour, and
// paintEvent then fills only that colour.
void TCharacterDisplay::SetBitmap(const QImage& bitmap) {
    FBitmap = bitmap;
    if (!bitmap.isNull())
        FColour = bitmap.pixelColor(0, bitmap.height() - 1); // the bottom-left pixel
    update();
}

// Only ASCII a-z are raised (code minus 32); other letters are kept and, having no cell, are left
// blank when drawn. Equal upper-cased text returns early, so a change of letter case alone does
// not update the tooltip.
void TCharacterDisplay::SetText(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    if (upper == FText)
        return;
    FText = upper;
    setToolTip(QString(text).replace('\r', '\n'));
    update();
}

QSize TCharacterDisplay::sizeHint() const {
    // Ten cells wide; the letters mode has room for two lines.
    const int lines = FLayout.Type == TNumberType::LettersDigits ? 2 : 1;
    const int z = FLayout.Zoom;
    return {FLayout.Margin * 2 + (FLayout.Cell.width() * z + FLayout.CellGap) * 10,
            FLayout.TopOffset + lines * (FLayout.Cell.height() * z + FLayout.LineGap) + 2};
}

void TCharacterDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColour);
    if (FBitmap.isNull())
        return;
    const int z = FLayout.Zoom;
    const QSize cellOnScreen = FLayout.Cell * z;
    int x = FLayout.Margin, y = FLayout.TopOffset;
    // CR, LF and U+00FF start a new line only in the letters mode; in digits mode they have no
    // cell and only move x on.
    for (const QChar c : FText) {
        if (FLayout.Type == TNumberType::LettersDigits &&
            (c == u'\r' || c == u'\n' || c.unicode() == 255)) {
            x = FLayout.Margin;
            y += cellOnScreen.height() + FLayout.LineGap;
            continue;
        }
        // A cell is drawn only when it ends before the right margin. x advances for every
        // character, including those without a cell, so they leave a gap.
        if (const auto cell = CellOf(c, FLayout.Type);
            cell && x + cellOnScreen.width() < width() - FLayout.Margin) {
            p.drawImage(
                QRect(QPoint(x, y), cellOnScreen), FBitmap,
                QRect(QPoint(cell->x() * FLayout.Cell.width(), cell->y() * FLayout.Cell.height()),
                      FLayout.Cell));
        }
        x += cellOnScreen.width() + FLayout.CellGap;
    }
}

// Tries each skin folder's default skin in order, then the data folder set at build time; a file
// that exists but does not decode is passed over.
QImage LoadDefaultSkinBitmap(const QString& name) {
    QStringList candidates;
    for (const QString& dir : Paths::SkinDirs())
        candidates << dir + "/default/" + name;
    candidates << QStringLiteral(SONAVIRE_SOURCE_DATA_DIR) + "/skins/default/" + name;
    for (const QString& file : candidates)
        if (QFile::exists(file)) {
            QImage image(file);
            if (!image.isNull())
                return image;
        }
    return {};
}
