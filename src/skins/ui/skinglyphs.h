#pragma once
// Button pictures from a skin's glyph strips: glyphs side by side (normal, disabled, pressed,
// down), the colour of the strip's bottom-left pixel transparent.

#include <QIcon>
#include <QImage>

class QAbstractButton;
class QWidget;
class TCurrentSkin;
class QToolButton;

// The glyph count of "refresh.bmp": 4 when the strip is more than four times as wide as high.
int RefreshGlyphCount(const QImage& strip);

// `image` with every pixel of `colour` fully transparent.
QImage WithTransparent(const QImage& image, QRgb colour);

// The icon of a strip of `glyphs` glyphs; null for a null strip.
QIcon GlyphIcon(const QImage& strip, int glyphs = 1);

// Gives a button the strip's picture; a null strip leaves the button's picture as it was.
// Returns whether the picture was set.
bool SetButtonGlyph(QAbstractButton& button, const QImage& strip, int glyphs = 1);
// The same for a tool button that then shows only the picture (its caption becomes its hint
// when it has none).
void SetPictureButtonGlyph(QToolButton& button, const QImage& strip, int glyphs = 1);

// Every button in `root` (itself included) marked with MarkSkinPicture takes its picture from
// the skin; a tool button shows it beside its caption.
void ApplySkinPictures(QWidget& root, const TCurrentSkin& skin);

// The tiles of an image strip: `tile` wide each, as many as fit; the strip's bottom-left
// pixel's colour transparent.
QList<QIcon> StripIcons(const QImage& strip, int tile);
