/*
 * Replaces a window's system frame with skin pictures. TSkinnedFrame filters the window's events
 * and keeps a picture, a size and an optional outline region for each frame piece. It lays them
 * out with LayOutFrame when the skin changes, the frame is switched on or the window resizes.
 * Relayout also sets the window's content margins, the three caption buttons' places and a mask
 * built from the pieces' regions. Paint, not driven by the filter, draws into a painter the window
 * supplies. Left presses outside the client area start a system move or resize, or else a manual
 * drag kept in FDrag until release.
 */
#include "skinnedframe.h"

#include "skins/currentskin.h"
#include "skins/ui/skinglyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

namespace {

// Magenta pixels are masked out; converting to RGB32 first gives every pixel full alpha, so the
// colour test compares RGB only.
QPixmap WithoutMagenta(const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(
        QBitmap::fromImage(image.convertToFormat(QImage::Format_RGB32)
                               .createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
    return pixmap;
}

// A null picture or empty area draws nothing, so a missing optional piece leaves its strip
// unpainted.
void Tile(QPainter& p, const QPixmap& picture, const QRect& area) {
    if (!picture.isNull() && !area.isEmpty())
        p.drawTiledPixmap(area, picture);
}

} // namespace

// The buttons are children of the window and start hidden; SetEnabled shows them. Maximize is left
// to the OnMaximize callback and does nothing while it is unset.
TSkinnedFrame::TSkinnedFrame(QWidget& window) : QObject(&window), FWindow(window) {
    const auto button = [this](QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton(&FWindow);
        b->setIcon(FWindow.style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        return b;
    };
    MinButton = button(QStyle::SP_TitleBarMinButton, "Minimize");
    MaxButton = button(QStyle::SP_TitleBarMaxButton, "Maximize");
    CloseButton = button(QStyle::SP_TitleBarCloseButton, "Close");
    connect(MinButton, &QToolButton::clicked, &FWindow, &QWidget::showMinimized);
    connect(MaxButton, &QToolButton::clicked, this, [this] {
        if (OnMaximize)
            OnMaximize();
    });
    connect(CloseButton, &QToolButton::clicked, &FWindow, &QWidget::close);
    FWindow.installEventFilter(this);
}

void TSkinnedFrame::SetPiece(TPiece& piece, const QImage& image) {
    if (image.isNull())
        return; // the picture before stays
    // Size comes from the image, so Sizes reflects the last picture that loaded.
    piece.Picture = WithoutMagenta(image);
    piece.Size = image.size();
}

void TSkinnedFrame::SetRegionPiece(const TCurrentSkin& skin, TPiece& piece, const char* name,
                                   bool optional) {
    // Without a current skin nothing changes. A missing required piece keeps its old picture and
    // region.
    if (!skin.Skin())
        return;
    const TRegionImageLoad load = skin.Skin()->Package->RegionImage(name);
    if (load.Image.isNull()) {
        if (optional)
            piece = TPiece{}; // an optional part the skin lacks has width 0
        return;
    }
    SetPiece(piece, load.Image);
    // Keep leaves the previous region in place even though the picture has changed.
    switch (load.Region) {
    case TRegionImageLoad::TRegion::Set:
        piece.Region = ToRegion(load.Rects);
        break;
    case TRegionImageLoad::TRegion::Clear:
        piece.Region.reset();
        break;
    case TRegionImageLoad::TRegion::Keep:
        break;
    }
}

void TSkinnedFrame::ApplySkin(const TCurrentSkin& skin) {
    SetRegionPiece(skin, FLeft, "left.bmp", false);
    SetRegionPiece(skin, FTop, "top.bmp", false);
    SetRegionPiece(skin, FResizer, "resizer.bmp", false);
    SetRegionPiece(skin, FTrBorder, "trborder.bmp", true);
    SetRegionPiece(skin, FBRight, "bRight.bmp", true);
    SetPiece(FTopMid, skin.Bitmap("topmid.bmp"));
    SetPiece(FTopRight, skin.Bitmap("topright.bmp"));
    SetPiece(FRightBorder, skin.Bitmap("right_border.bmp"));
    SetPiece(FBottomBorder, skin.Bitmap("bottom_border.bmp"));
    // The left border behaves as optional: a skin without it clears the old picture, while the
    // other plain strips keep theirs.
    const QImage leftBorder = skin.Bitmap("left_border.bmp");
    if (leftBorder.isNull())
        FLeftBorder = TPiece{};
    else
        SetPiece(FLeftBorder, leftBorder);
    Relayout();
}

void TSkinnedFrame::SetEnabled(bool on) {
    if (on == FEnabled)
        return;
    FEnabled = on;
    // Visibility is read before the flag changes, so it can be restored afterwards.
    const bool visible = FWindow.isVisible();
    FWindow.setWindowFlag(Qt::FramelessWindowHint, on);
    for (QToolButton* b : {MinButton, MaxButton, CloseButton})
        b->setVisible(on);
    Relayout();
    if (visible)
        FWindow.show(); // a window whose flags change is hidden
}

TFrameImages TSkinnedFrame::Sizes() const {
    return {FLeft.Size,        FTop.Size,          FTopMid.Size,     FTopRight.Size, FTrBorder.Size,
            FRightBorder.Size, FBottomBorder.Size, FLeftBorder.Size, FResizer.Size,  FBRight.Size};
}

void TSkinnedFrame::Relayout() {
    // Switched off: margins, mask and stored outline are reset.
    if (!FEnabled) {
        FWindow.setContentsMargins(0, 0, 0, 0);
        FWindow.clearMask();
        FOutline = QRegion();
        return;
    }
    FLayout = LayOutFrame(FWindow.size(), Sizes());
    const QRect c = FLayout.Content;
    // Margins come from the content rect's inclusive right and bottom edges; e.g. a 300-wide
    // window with content ending at x 289 gets a right margin of 300 - 289 - 1 = 10.
    FWindow.setContentsMargins(c.left(), c.top(), FWindow.width() - c.right() - 1,
                               FWindow.height() - c.bottom() - 1);
    MinButton->setGeometry(FLayout.MinButton);
    MaxButton->setGeometry(FLayout.MaxButton);
    CloseButton->setGeometry(FLayout.CloseButton);
    // Raised so they sit above the window's content children.
    for (QToolButton* b : {MinButton, MaxButton, CloseButton})
        b->raise();
    // The outline area is the maximum size, capped at 16384 per side, but never smaller than the
    // current size; e.g. a window with Qt's default maximum gets 16384x16384.
    QSize bounds = FWindow.maximumSize().boundedTo(QSize(1 << 14, 1 << 14));
    bounds = bounds.expandedTo(FWindow.size());
    // Only the five pieces with regions shape the outline; the strips and the top-right picture do
    // not.
    FOutline =
        WindowOutline(bounds, {{FLayout.Left.topLeft(), FLeft.Size, FLeft.Region},
                               {FLayout.Top.topLeft(), FTop.Size, FTop.Region},
                               {FLayout.Resizer.topLeft(), FResizer.Size, FResizer.Region},
                               {FLayout.TrBorder.topLeft(), FTrBorder.Size, FTrBorder.Region},
                               {FLayout.BRight.topLeft(), FBRight.Size, FBRight.Region}});
    FWindow.setMask(FOutline);
    FWindow.update();
}

void TSkinnedFrame::Paint(QPainter& p) const {
    if (!FEnabled)
        return;
    // The strips are tiled first, so the fixed pieces drawn after them cover their ends.
    Tile(p, FTopMid.Picture, FLayout.TopStrip);
    Tile(p, FRightBorder.Picture, FLayout.RightStrip);
    Tile(p, FBottomBorder.Picture, FLayout.BottomStrip);
    Tile(p, FLeftBorder.Picture, FLayout.LeftStrip);
    for (const auto& [piece, where] :
         {std::pair{&FLeft, FLayout.Left}, std::pair{&FTop, FLayout.Top},
          std::pair{&FTopRight, FLayout.TopRight}, std::pair{&FTrBorder, FLayout.TrBorder},
          std::pair{&FResizer, FLayout.Resizer}, std::pair{&FBRight, FLayout.BRight}})
        if (!piece->Picture.isNull())
            p.drawPixmap(where.topLeft(), piece->Picture);
}

bool TSkinnedFrame::eventFilter(QObject* watched, QEvent* event) {
    // Events pass through untouched unless they are the window's and the frame is on.
    if (watched != &FWindow || !FEnabled)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        Relayout();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QWindow* handle = FWindow.windowHandle();
        // Only left presses are taken, and a press in the client area is passed on; any other
        // press is consumed.
        if (mouse->button() != Qt::LeftButton)
            break;
        const THitArea area = FrameHitTest(FLayout, FWindow.size(), mouse->position().toPoint());
        if (area == THitArea::Client)
            break;
        const Qt::Edges edges = area == THitArea::BottomRightCorner ? Qt::BottomEdge | Qt::RightEdge
                                : area == THitArea::BottomBorder    ? Qt::Edges(Qt::BottomEdge)
                                : area == THitArea::RightBorder     ? Qt::Edges(Qt::RightEdge)
                                                                    : Qt::Edges();
        // The window manager moves and sizes the window; without one (or where it refuses),
        // the frame follows the mouse itself.
        const bool system =
            handle && (area == THitArea::Caption ? handle->startSystemMove()
                                                 : handle->startSystemResize(edges));
        // The manual fallback records the press point and starting geometry, and moves are applied
        // relative to them.
        if (!system) {
            FDrag = area;
            FDragStart = mouse->globalPosition().toPoint();
            FDragGeometry = FWindow.geometry();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // No manual drag, or the left button is no longer held: passed on.
        if (FDrag == THitArea::Client || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint delta = mouse->globalPosition().toPoint() - FDragStart;
        if (FDrag == THitArea::Caption) {
            FWindow.move(FDragGeometry.topLeft() + delta);
        } else {
            // The bottom border changes only the height and the right border only the width; e.g.
            // starting at 400x300 and moving (+20,+10) from the corner gives 420x310.
            const int w = FDrag == THitArea::BottomBorder ? FDragGeometry.width()
                                                          : FDragGeometry.width() + delta.x();
            const int h = FDrag == THitArea::RightBorder ? FDragGeometry.height()
                                                         : FDragGeometry.height() + delta.y();
            FWindow.resize(w, h); // the window's own limits apply
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Release ends a manual drag and is consumed only when one was running.
        if (FDrag == THitArea::Client)
            break;
        FDrag = THitArea::Client;
        return true;
    default:
        break;
    }
    return false;
}
