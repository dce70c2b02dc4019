#pragma once
// The skinned frame of a borderless window: paints the skin's frame pictures around the
// window's content, shapes the window's outline from the region pictures, drags and sizes the
// window from its caption and borders, and holds the minimise, maximise and close buttons.
// Off, the window keeps the desktop's own frame.

#include "skins/framelayout.h"
#include "skins/regionmask.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRegion>
#include <functional>
#include <optional>

class QPainter;
class QToolButton;
class QWidget;
class TCurrentSkin;

class TSkinnedFrame : public QObject {
    Q_OBJECT
public:
    explicit TSkinnedFrame(QWidget& window);

    // Takes the skin's frame pictures and outlines. A picture the skin lacks keeps the one
    // before (the optional frame parts go); a region picture without an outline keeps its
    // outline before.
    void ApplySkin(const TCurrentSkin& skin);
    // Skinned (borderless, shaped) or with the desktop's frame.
    void SetEnabled(bool on);
    bool Enabled() const { return FEnabled; }

    const TFrameLayout& Layout() const { return FLayout; }
    // The window's outline as last given to it (empty while the frame is off).
    QRegion Outline() const { return FOutline; }

    // Paints the frame; the window calls it from its paint handler, after its background.
    void Paint(QPainter& painter) const;

    QToolButton *MinButton = nullptr, *MaxButton = nullptr, *CloseButton = nullptr;
    // The maximise button (the window's own rule for maximising).
    std::function<void()> OnMaximize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPiece {
        QPixmap Picture; // magenta made transparent
        QSize Size;
        std::optional<QRegion> Region;
    };
    void SetPiece(TPiece& piece, const QImage& image);
    void SetRegionPiece(const TCurrentSkin& skin, TPiece& piece, const char* name, bool optional);
    void Relayout();
    TFrameImages Sizes() const;

    QWidget& FWindow;
    bool FEnabled = false;
    TPiece FLeft, FTop, FTopMid, FTopRight, FTrBorder, FRightBorder, FBottomBorder, FLeftBorder,
        FResizer, FBRight;
    TFrameLayout FLayout;
    QRegion FOutline;
    // A move or size the frame does itself (Client: none).
    THitArea FDrag = THitArea::Client;
    QPoint FDragStart;
    QRect FDragGeometry;
};
