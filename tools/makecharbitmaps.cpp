// Draws the default character bitmaps of the player bar's displays ("songtext.bmp" with 5 x 6
// cells, "digits.bmp" with 10 x 13 cells) into data/skins/default. Run once; the pictures are
// committed:  ./build/tools/makecharbitmaps data/skins/default

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

void DrawCell(QPainter& p, int col, int row, int w, int h, QChar c, int pixelSize) {
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setBold(pixelSize > 8);
    p.setFont(f);
    p.drawText(QRect(col * w, row * h, w, h), Qt::AlignCenter, c);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : ".";
    const QColor background(0, 0, 0), ink(0, 255, 0);

    QImage text(31 * 5, 3 * 6, QImage::Format_RGB888);
    text.fill(background);
    {
        QPainter p(&text);
        p.setPen(ink);
        for (int i = 0; i < 26; ++i)
            DrawCell(p, i, 0, 5, 6, QChar('A' + i), 7);
        DrawCell(p, 26, 0, 5, 6, '"', 7);
        DrawCell(p, 27, 0, 5, 6, '@', 7);
        for (int i = 0; i < 10; ++i)
            DrawCell(p, i, 1, 5, 6, QChar('0' + i), 7);
        const char* const signs = "~?:()-'!_+\\/[]^&%.=$*";
        const int columns[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
        for (int i = 0; signs[i]; ++i)
            if (signs[i] != '?') // column 11 stays empty
                DrawCell(p, columns[i], 1, 5, 6, QChar(signs[i]), 7);
    }
    text.save(dir + "/songtext.bmp", "BMP");

    QImage digits(12 * 10, 13, QImage::Format_RGB888);
    digits.fill(background);
    {
        QPainter p(&digits);
        p.setPen(ink);
        for (int i = 0; i < 10; ++i)
            DrawCell(p, i, 0, 10, 13, QChar('0' + i), 13);
        DrawCell(p, 10, 0, 10, 13, '-', 13);
        DrawCell(p, 11, 0, 10, 13, ':', 13);
    }
    digits.save(dir + "/digits.bmp", "BMP");
    return 0;
}
