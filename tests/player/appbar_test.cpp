/*
 * Tests the geometry behind docking the player bar: which edge a drag ends on, the rectangle a
 * docked bar takes, the strut values that reserve its strip, and how a bar dragged off the desktop
 * is pulled back. The screen is 1600 by 1000, and the work area ends 30 pixels above its bottom.
 */
#include "platform/appbar.h"

#include <gtest/gtest.h>

namespace {

const QRect Screen(0, 0, 1600, 1000);
const QRect Work(0, 0, 1600, 970);

// Only the top and bottom edges are targets: a point nearer the left or right keeps the current
// edge, and Ctrl turns any drop into Float.
TEST(AppBar, DragTargets) {
    struct {
        QPoint at;
        bool ctrl;
        TAppBarEdge current, expected;
    } cases[] = {
        {{800, 2}, false, TAppBarEdge::Bottom, TAppBarEdge::Top},
        {{800, 995}, false, TAppBarEdge::Top, TAppBarEdge::Bottom},
        {{800, 500}, false, TAppBarEdge::Top, TAppBarEdge::Float}, // well inside the work area
        {{800, 2}, true, TAppBarEdge::Bottom, TAppBarEdge::Float}, // Ctrl lets it float
        {{2, 500},
         false,
         TAppBarEdge::Bottom,
         TAppBarEdge::Bottom}, // left: not allowed, keeps its edge
        {{1598, 520}, false, TAppBarEdge::Top, TAppBarEdge::Top},
        {{100, 5}, false, TAppBarEdge::Bottom, TAppBarEdge::Top}, // near a corner: the top by shape
        {{5, 5}, false, TAppBarEdge::Bottom, TAppBarEdge::Bottom}, // the left by shape: kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetEdge(c.at, Screen, Work, c.ctrl, c.current), c.expected)
            << c.at.x() << "," << c.at.y();
}

TEST(AppBar, DockedRectsAndStruts) {
    EXPECT_EQ(DockedRect(TAppBarEdge::Top, Screen, 30), QRect(0, 0, 1600, 30));
    EXPECT_EQ(DockedRect(TAppBarEdge::Bottom, Screen, 30), QRect(0, 970, 1600, 30));
    // The array follows the EWMH strut-partial order, so index 2 is the top strut and 8 and 9 are
    // its start and end x; a Float bar reserves nothing.
    const auto top = StrutPartial(TAppBarEdge::Top, Screen, Screen, 30);
    EXPECT_EQ(top[2], 30);
    EXPECT_EQ(top[8], 0);
    EXPECT_EQ(top[9], 1599);
    // Worked: with a 1200-high root, the bottom strut is 1200 - 1000 + 30 = 230.
    const auto bottom = StrutPartial(TAppBarEdge::Bottom, Screen, QRect(0, 0, 1600, 1200), 30);
    EXPECT_EQ(bottom[3], 230); // a taller screen beside: the strip counts from the root's bottom
    EXPECT_EQ(bottom[10], 0);
    EXPECT_EQ(bottom[11], 1599);
    const auto none = StrutPartial(TAppBarEdge::Float, Screen, Screen, 30);
    for (long v : none)
        EXPECT_EQ(v, 0);
}

TEST(AppBar, ABarOffTheDesktopComesBack) {
    const QRect desktop(0, 0, 1600, 1000);
    // At least 25 pixels stay on the desktop: 1600 - 25 = 1575 on the right, and -575 + 600 = 25
    // on the left; a bar already within reach is not moved.
    EXPECT_EQ(KeepReachable(QRect(3000, 10, 600, 53), desktop), QPoint(1575, 10));
    EXPECT_EQ(KeepReachable(QRect(-700, 10, 600, 53), desktop), QPoint(-575, 10));
    EXPECT_EQ(KeepReachable(QRect(100, 10, 600, 53), desktop), QPoint(100, 10));
}

} // namespace
