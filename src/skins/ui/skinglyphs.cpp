#include "skinglyphs.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QPixmap>
#include <QToolButton>

int RefreshGlyphCount(const QImage& strip) {
    return strip.width() > 4 * strip.height() ? 4 : 1;
}

QIcon GlyphIcon(const QImage& strip, int glyphs) {
    if (strip.isNull() || glyphs < 1 || strip.width() < glyphs)
        return {};
    const QImage rgb = strip.convertToFormat(QImage::Format_RGB32);
    const QRgb transparent = rgb.pixel(0, rgb.height() - 1);
    const int w = rgb.width() / glyphs;
    const auto glyph = [&](int i) {
        QPixmap pixmap = QPixmap::fromImage(rgb.copy(i * w, 0, w, rgb.height()));
        pixmap.setMask(QBitmap::fromImage(
            rgb.copy(i * w, 0, w, rgb.height()).createMaskFromColor(transparent, Qt::MaskInColor)));
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(glyph(0), QIcon::Normal, QIcon::Off);
    if (glyphs >= 2)
        icon.addPixmap(glyph(1), QIcon::Disabled, QIcon::Off);
    if (glyphs >= 3)
        icon.addPixmap(glyph(2), QIcon::Active, QIcon::On);
    if (glyphs >= 4)
        icon.addPixmap(glyph(3), QIcon::Normal, QIcon::On);
    return icon;
}

bool SetButtonGlyph(QAbstractButton& button, const QImage& strip, int glyphs) {
    const QIcon icon = GlyphIcon(strip, glyphs);
    if (icon.isNull())
        return false;
    button.setIcon(icon);
    button.setIconSize(QSize(strip.width() / glyphs, strip.height()));
    return true;
}

void SetPictureButtonGlyph(QToolButton& button, const QImage& strip, int glyphs) {
    if (!SetButtonGlyph(button, strip, glyphs))
        return;
    if (button.toolTip().isEmpty())
        button.setToolTip(button.text());
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
}
