#pragma once
// A window that sits on a screen edge as a desktop toolbar: the edges it may take, the edge a
// drag leads to, and (on X11) the strip of screen it reserves so other windows keep clear.

#include <QPoint>
#include <QRect>
#include <array>

class QWindow;

enum class TAppBarEdge { Left = 0, Top = 1, Right = 2, Bottom = 3, Unknown = 4, Float = 5 };

// The edge a drag ends on: float when the pointer is well inside the work area (or Ctrl is
// held), else the screen edge nearest the pointer as seen from the screen's centre; an edge
// the bar may not take (left, right) keeps the current one.
TAppBarEdge TargetEdge(QPoint pointer, const QRect& screen, const QRect& workArea, bool ctrl,
                       TAppBarEdge current, int scrollBarSize = 16);
// The rectangle of a bar docked at the edge: the whole screen width, `height` high.
QRect DockedRect(TAppBarEdge edge, const QRect& screen, int height);
// _NET_WM_STRUT_PARTIAL for a bar docked at the edge (left, right, top, bottom, then the
// start and end of each), in root window coordinates.
std::array<long, 12> StrutPartial(TAppBarEdge edge, const QRect& screen, const QRect& root,
                                  int height);

// Where a bar moved off the desktop goes when it gets the focus: back so that at least 25
// pixels show (a left beyond the desktop's width, or a right edge left of its left).
QPoint KeepReachable(const QRect& bar, const QRect& desktop);

// Marks the window as a dock and reserves (or releases, for other edges) its strip. Does
// nothing where the platform has no such facility.
void ReserveScreenEdge(QWindow* window, TAppBarEdge edge, int height);
