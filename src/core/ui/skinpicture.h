#pragma once
// A button names the skin picture it shows; the skin gives it the picture when it is applied
// (skins/ui/skinglyphs.h), so windows need not know the skin.

#include <QAbstractButton>

inline void MarkSkinPicture(QAbstractButton& button, const char* picture, int glyphs = 1) {
    button.setProperty("sonavireSkinPicture", QString::fromLatin1(picture));
    button.setProperty("sonavireSkinGlyphs", glyphs);
}
