/*
 * Turns skin glyph strips into Qt icons. WithTransparent clears every pixel matching the strip's
 * bottom-left colour, GlyphIcon cuts the strip into equal-width glyphs mapped to icon modes and
 * states, and SetButtonGlyph puts the icon on a button. ApplySkinPictures walks a widget tree and
 * reads two dynamic properties on each button to choose its picture and glyph count.
 */
#include "skinglyphs.h"

#include "skins/currentskin.h"

#include <QAbstractButton>
#include <QAction>
#include <QPixmap>
#include <QToolButton>

// E.g. a 64x16 strip, exactly four times as wide, counts as 1; a 65x16 strip counts as 4.
int RefreshGlyphCount(const QImage& strip) {
    return strip.width() > 4 * strip.height() ? 4 : 1;
}

QImage WithTransparent(const QImage& image, QRgb colour) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Only RGB is compared, alpha ignored; matching pixels become 0, fully transparent.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF))
                line[x] = 0;
    }
    return out;
}

QIcon GlyphIcon(const QImage& strip, int glyphs) {
    if (strip.isNull() || glyphs < 1 || strip.width() < glyphs)
        return {};
    const QImage image = WithTransparent(strip, strip.pixel(0, strip.height() - 1));
    // Integer division drops the columns left over; e.g. a strip 50 wide with 4 glyphs gives
    // 12-pixel glyphs and 2 unused columns.
    const int w = image.width() / glyphs;
    const auto glyph = [&](int i) {
        return QPixmap::fromImage(image.copy(i * w, 0, w, image.height()));
    };
    QIcon icon;
    // Glyph order is normal, disabled, active and on (pressed), normal and on (down). A count
    // above 4 uses only four glyphs, although w is still divided by the full count.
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
    // A tool button showing an action takes its picture from the action at every change.
    auto* tool = qobject_cast<QToolButton*>(&button);
    if (tool && tool->defaultAction())
        tool->defaultAction()->setIcon(icon);
    else
        button.setIcon(icon);
    // The icon size is one glyph.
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

void ApplySkinPictures(QWidget& root, const TCurrentSkin& skin) {
    QList<QAbstractButton*> buttons = root.findChildren<QAbstractButton*>();
    if (auto* self = qobject_cast<QAbstractButton*>(&root))
        buttons << self;
    for (QAbstractButton* b : buttons) {
        // A button without the picture property is left alone; a missing or zero glyph count
        // becomes 1.
        const QString picture = b->property("sonavireSkinPicture").toString();
        if (picture.isEmpty())
            continue;
        if (SetButtonGlyph(*b, skin.Bitmap(picture),
                           qMax(1, b->property("sonavireSkinGlyphs").toInt())))
            if (auto* tool = qobject_cast<QToolButton*>(b))
                tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

// Columns left over narrower than `tile` are dropped; e.g. 100 wide with tile 32 gives 3 icons.
QList<QIcon> StripIcons(const QImage& strip, int tile) {
    QList<QIcon> icons;
    if (strip.isNull() || tile <= 0)
        return icons;
    const QImage image = WithTransparent(strip, strip.pixel(0, strip.height() - 1));
    for (int x = 0; x + tile <= image.width(); x += tile)
        icons << QIcon(QPixmap::fromImage(image.copy(x, 0, tile, image.height())));
    return icons;
}
