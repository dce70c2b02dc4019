/*
 * Places the skin's frame pictures for a window size and tells which part of the frame a point is
 * over. LayOutFrame pins the corner pieces to their edges and stretches the tiled strips between
 * them. It then fits the content area inside the borders and puts the three caption buttons left
 * of the top right picture. FrameHitTest uses the button and resizer rectangles of that layout.
 */
#include "framelayout.h"

#include <algorithm>

TFrameLayout LayOutFrame(const QSize& window, const TFrameImages& given) {
    // A missing picture (an invalid size) takes no room.
    const auto room = [](QSize s) { return s.isValid() ? s : QSize(0, 0); };
    const TFrameImages im{room(given.Left),         room(given.Top),        room(given.TopMid),
                          room(given.TopRight),     room(given.TrBorder),   room(given.RightBorder),
                          room(given.BottomBorder), room(given.LeftBorder), room(given.Resizer),
                          room(given.BRight)};
    const int w = window.width(), h = window.height();
    TFrameLayout l;
    // The top band is as tall as the tallest top picture, and the content area starts below it.
    const int band = std::max({im.Left.height(), im.Top.height(), im.TopMid.height(),
                               im.TopRight.height(), im.TrBorder.height()});
    l.Left = QRect(QPoint(0, 0), im.Left);
    l.Top = QRect(QPoint(im.Left.width(), 0), im.Top);
    l.TrBorder = QRect(QPoint(w - im.TrBorder.width(), 0), im.TrBorder);
    l.TopRight = QRect(QPoint(l.TrBorder.left() - im.TopRight.width(), 0), im.TopRight);
    const int midStart = im.Left.width() + im.Top.width();
    l.TopStrip = QRect(midStart, 0, std::max(0, l.TopRight.left() - midStart), im.TopMid.height());
    l.RightStrip = QRect(w - im.RightBorder.width(), im.TrBorder.height(), im.RightBorder.width(),
                         std::max(0, h - im.TrBorder.height()));
    l.Resizer = QRect(QPoint(w - im.Resizer.width(), h - im.Resizer.height()), im.Resizer);
    l.BRight = QRect(QPoint(0, h - im.BRight.height()), im.BRight);
    l.BottomStrip =
        QRect(im.BRight.width(), h - im.BottomBorder.height(),
              std::max(0, l.Resizer.left() - im.BRight.width()), im.BottomBorder.height());
    l.LeftStrip =
        QRect(0, im.Left.height(), im.LeftBorder.width(), std::max(0, h - im.Left.height()));
    // A QRect built from two points includes both of them, hence the -1 on the bottom right
    // corner.
    l.Content = QRect(QPoint(im.LeftBorder.width(), band),
                      QPoint(w - im.RightBorder.width() - 1, h - im.BottomBorder.height() - 1));
    // The close button 22 pixels left of the top right picture's right edge, the maximise
    // button left of it overlapping by 2, the minimise button left of that.
    const int right = im.TopRight.isEmpty() ? l.TrBorder.left() : l.TopRight.right() + 1;
    const int top = std::max(0, (band - CaptionButtonSize.height()) / 2);
    l.CloseButton = QRect(QPoint(right - 22, top), CaptionButtonSize);
    l.MaxButton =
        QRect(QPoint(l.CloseButton.left() - CaptionButtonSize.width() + 2, top), CaptionButtonSize);
    l.MinButton =
        QRect(QPoint(l.MaxButton.left() - CaptionButtonSize.width(), top), CaptionButtonSize);
    return l;
}

THitArea FrameHitTest(const TFrameLayout& l, const QSize& window, const QPoint& p) {
    // The caption test comes first, so a point in the top rows is never taken as a sizing border;
    // the checks below run only when it fails.
    if (p.y() < CaptionHeight && p.x() < l.MinButton.left())
        return THitArea::Caption;
    if (p.x() > l.Resizer.left() && p.y() > l.Resizer.top())
        return THitArea::BottomRightCorner;
    if (p.y() > window.height() - SizingBorder)
        return THitArea::BottomBorder;
    if (p.x() > window.width() - SizingBorder)
        return THitArea::RightBorder;
    return THitArea::Client;
}
