#pragma once
// Station button images: an 88 x 31 24-bit BMP in a colour of its own for every name.

#include <QByteArray>
#include <QString>

// A name made of letters, digits, "_", "-" and ".", at most 64 characters.
bool IsValidButtonName(const QString& name);
QByteArray ButtonBitmap(const QString& name);
