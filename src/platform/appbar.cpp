/*
 * Geometry helpers for a toolbar that docks on a screen edge, with no state of their own.
 * TargetEdge decides where a drag lands, and DockedRect gives the rectangle of a bar docked there.
 * StrutPartial fills the 12-value reservation that the X11 code writes as a window property.
 * KeepReachable pulls a bar that has left the desktop back into view. Callers pass in the screen,
 * work-area and desktop rectangles.
 */
#include "appbar.h"

#include <cstdlib>

TAppBarEdge TargetEdge(QPoint pointer, const QRect& screen, const QRect& workArea, bool ctrl,
                       TAppBarEdge current, int scrollBarSize) {
    // The work area is shrunk by scrollBarSize on every side, and a pointer inside that inner
    // rectangle floats. For example, a 0..1919 work area with 16 leaves 16..1903 horizontally.
    if (ctrl || workArea.adjusted(scrollBarSize, scrollBarSize, -scrollBarSize, -scrollBarSize)
                    .contains(pointer))
        return TAppBarEdge::Float;
    const QPoint centre = screen.center();
    const long dx = std::labs(long(pointer.x() - centre.x()));
    const long dy = std::labs(long(pointer.y() - centre.y()));
    // Compare the distances scaled to the screen's shape.
    TAppBarEdge nearest;
    // This cross-multiplies dy/height > dx/width to avoid division. On a 1920x1080 screen, a
    // pointer 400 right of and 300 below the centre gives 300*1920=576000 > 400*1080=432000, so
    // the result is Bottom.
    if (dy * screen.width() > dx * screen.height())
        nearest = pointer.y() < centre.y() ? TAppBarEdge::Top : TAppBarEdge::Bottom;
    else
        nearest = pointer.x() < centre.x() ? TAppBarEdge::Left : TAppBarEdge::Right;
    // Only Top and Bottom are taken. A Left or Right result returns `current` unchanged, which may
    // be Float or any other edge.
    return nearest == TAppBarEdge::Top || nearest == TAppBarEdge::Bottom ? nearest : current;
}

QRect DockedRect(TAppBarEdge edge, const QRect& screen, int height) {
    if (edge == TAppBarEdge::Top)
        return QRect(screen.left(), screen.top(), screen.width(), height);
    // Every edge other than Top gets the bottom strip. bottom() is inclusive, hence the +1: for a
    // screen spanning 0..1079 with height 30, y is 1050.
    return QRect(screen.left(), screen.bottom() - height + 1, screen.width(), height);
}

std::array<long, 12> StrutPartial(TAppBarEdge edge, const QRect& screen, const QRect& root,
                                  int height) {
    std::array<long, 12> s{};
    if (edge == TAppBarEdge::Top) {
        // The thickness counts from the top of the combined root area, so a screen lower in the
        // root reserves its offset as well. For example, screen top 1080, root top 0 and height 30
        // give 1110.
        s[2] = screen.top() - root.top() + height;
        s[8] = screen.left();
        s[9] = screen.right();
    } else if (edge == TAppBarEdge::Bottom) {
        // Any other edge leaves all twelve values zero.
        s[3] = root.bottom() - screen.bottom() + height;
        s[10] = screen.left();
        s[11] = screen.right();
    }
    return s;
}

QPoint KeepReachable(const QRect& bar, const QRect& desktop) {
    QPoint at = bar.topLeft();
    // Example: with a desktop 1920 wide and the bar's left at 2000, the bar moves to x 1895, so 25
    // pixels of it remain visible.
    if (bar.left() > desktop.width())
        at.setX(desktop.width() - 25);
    if (bar.right() < desktop.left())
        at.setX(desktop.left() + 25 - bar.width());
    return at;
}
