// Turns a picture rendered from one of our skins' SVG sources into the skin's bitmap: pixels
// at least half transparent become magenta (outside the window, or a glyph's transparent
// colour), the others keep their colour without alpha. With --region it also writes the
// picture's mask file beside it. Run by scripts/make-skins:
//   ./build/tools/makeskinbitmaps [--region] rendered.png skin/left.bmp

#include "skins/regionmask.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool region = args.removeAll("--region") > 0;
    if (args.size() != 2) {
        fprintf(stderr, "usage: makeskinbitmaps [--region] rendered.png out.bmp\n");
        return 2;
    }
    const QImage rendered = QImage(args[0]).convertToFormat(QImage::Format_ARGB32);
    if (rendered.isNull()) {
        fprintf(stderr, "makeskinbitmaps: cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    QImage out(rendered.size(), QImage::Format_RGB888);
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb p = rendered.pixel(x, y);
            out.setPixel(x, y, qAlpha(p) < 128 ? qRgb(255, 0, 255) : (p | 0xFF000000u));
        }
    if (!out.save(args[1], "BMP")) {
        fprintf(stderr, "makeskinbitmaps: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    if (region) {
        QFile mask(MaskFileFor(args[1]));
        if (!mask.open(QIODevice::WriteOnly) || mask.write(EncodeMask(ComputeRegion(out))) < 0) {
            fprintf(stderr, "makeskinbitmaps: cannot write %s\n", qPrintable(mask.fileName()));
            return 1;
        }
    }
    return 0;
}
