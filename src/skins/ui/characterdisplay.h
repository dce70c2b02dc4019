#pragma once
// A character display: a panel that draws its text cell by cell from a character bitmap
// (the player bar's title and time displays) instead of a font.

#include <QImage>
#include <QWidget>
#include <optional>

enum class TNumberType {
    Digits,       // one row: "0"-"9", "-", ":"
    LettersDigits // two rows: letters and signs, digits and signs
};

struct TCellLayout {
    QSize Cell;
    int LineGap, CellGap, Margin, TopOffset;
    TNumberType Type;
    int Zoom = 1; // each bitmap pixel drawn as Zoom x Zoom screen pixels (gaps are not zoomed)
};
// The title display's and the time display's layouts.
TCellLayout TitleDisplayLayout();
TCellLayout TimeDisplayLayout();

// Column and row of a character's cell; empty for a character without one.
std::optional<QPoint> CellOf(QChar c, TNumberType type);

class TCharacterDisplay : public QWidget {
    Q_OBJECT
public:
    TCharacterDisplay(TCellLayout layout, QWidget* parent = nullptr);

    // A missing or unreadable picture leaves the display drawing nothing but its colour.
    void SetBitmap(const QImage& bitmap);
    void SetText(const QString& text); // a-z are shown upper case
    QString Text() const { return FText; }
    QColor Colour() const { return FColour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCellLayout FLayout;
    QImage FBitmap;
    QColor FColour = Qt::black;
    QString FText;
};

// The skin's picture `name`: the skin folders' "default" skin first, then the shipped one.
QImage LoadDefaultSkinBitmap(const QString& name);
