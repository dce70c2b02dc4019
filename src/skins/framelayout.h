#pragma once
// Where the pieces of the skinned main window's frame lie for a window size, and which part of
// the frame a point is over (caption, sizing corner and borders, or the client area).

#include <QPoint>
#include <QRect>
#include <QSize>

// The sizes of the frame's pictures; an empty size is a picture the skin lacks (width 0).
struct TFrameImages {
    QSize Left;         // "left.bmp": the top left corner piece
    QSize Top;          // "top.bmp": right of it
    QSize TopMid;       // "topmid.bmp": tiled along the top
    QSize TopRight;     // "topright.bmp": under the caption buttons
    QSize TrBorder;     // "trborder.bmp": the top right corner
    QSize RightBorder;  // "right_border.bmp": tiled down the right edge
    QSize BottomBorder; // "bottom_border.bmp": tiled along the bottom
    QSize LeftBorder;   // "left_border.bmp": tiled down the left edge
    QSize Resizer;      // "resizer.bmp": the bottom right sizing corner
    QSize BRight;       // "bRight.bmp": the bottom left corner
};

struct TFrameLayout {
    QRect Left, Top, TopRight, TrBorder, Resizer, BRight; // placed pictures
    QRect TopStrip, RightStrip, BottomStrip, LeftStrip;   // tiled strips
    QRect Content;                                        // menus, lists, status bar
    QRect MinButton, MaxButton, CloseButton;
};

inline constexpr QSize CaptionButtonSize{20, 18};
// The window is dragged by its top CaptionHeight pixels; its borders size it within
// SizingBorder pixels of the bottom and right edges.
inline constexpr int CaptionHeight = 30;
inline constexpr int SizingBorder = 6;

TFrameLayout LayOutFrame(const QSize& window, const TFrameImages& images);

enum class THitArea { Caption, BottomRightCorner, BottomBorder, RightBorder, Client };
// In this order: the top CaptionHeight pixels left of the minimise button drag the window;
// right of and below the sizing corner's top left sizes both ways; the bottom and the right
// SizingBorder pixels size one way; the rest is the client area.
THitArea FrameHitTest(const TFrameLayout& layout, const QSize& window, const QPoint& p);
