#include "skins/framelayout.h"

#include <gtest/gtest.h>

namespace {

// The frame of our own skins: a 28-pixel band on top, 4-pixel borders.
const TFrameImages Ours{{180, 28}, {24, 28}, {8, 28}, {80, 28}, {8, 28},
                        {4, 8},    {8, 4},   {4, 8},  {14, 14}, {8, 8}};

TEST(FrameLayout, PiecesAndContent) {
    const TFrameLayout l = LayOutFrame({900, 640}, Ours);
    EXPECT_EQ(l.Left, QRect(0, 0, 180, 28));
    EXPECT_EQ(l.Top, QRect(180, 0, 24, 28));
    EXPECT_EQ(l.TrBorder, QRect(892, 0, 8, 28));
    EXPECT_EQ(l.TopRight, QRect(812, 0, 80, 28));
    EXPECT_EQ(l.TopStrip, QRect(204, 0, 608, 28)); // from the top picture to the top right one
    EXPECT_EQ(l.RightStrip, QRect(896, 28, 4, 612));
    EXPECT_EQ(l.Resizer, QRect(886, 626, 14, 14));
    EXPECT_EQ(l.BRight, QRect(0, 632, 8, 8));
    EXPECT_EQ(l.BottomStrip, QRect(8, 636, 878, 4));
    EXPECT_EQ(l.LeftStrip, QRect(0, 28, 4, 612));
    EXPECT_EQ(l.Content, QRect(QPoint(4, 28), QPoint(895, 635)));
    // Close 22 pixels left of the top right picture's right edge; maximise overlapping it by 2.
    EXPECT_EQ(l.CloseButton.left(), 892 - 22);
    EXPECT_EQ(l.MaxButton.right() + 1, l.CloseButton.left() + 2);
    EXPECT_EQ(l.MinButton.right() + 1, l.MaxButton.left());
}

TEST(FrameLayout, MissingOptionalPartsHaveNoWidth) {
    TFrameImages bare = Ours;
    bare.LeftBorder = {};
    bare.TrBorder = {};
    bare.BRight = {};
    const TFrameLayout l = LayOutFrame({500, 300}, bare);
    EXPECT_EQ(l.Content.left(), 0); // no left strip: the content starts at the edge
    EXPECT_EQ(l.TopRight.right(), 499);
    EXPECT_EQ(l.BottomStrip.left(), 0);
    EXPECT_TRUE(l.LeftStrip.isEmpty());
    // A window narrower than its top pictures gets no strip, not a negative one.
    EXPECT_EQ(LayOutFrame({100, 100}, Ours).TopStrip.width(), 0);
}

TEST(FrameLayout, HitTest) {
    const QSize window(900, 640);
    const TFrameLayout l = LayOutFrame(window, Ours);
    struct Case {
        QPoint At;
        THitArea Want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{10, 5}, THitArea::Caption},
             {{l.MinButton.left() - 1, 29}, THitArea::Caption},
             {{l.MinButton.left() + 2, 5}, THitArea::Client}, // over the caption buttons
             {{l.CloseButton.center()}, THitArea::Client},
             {{10, 30}, THitArea::Client},
             {{895, 635}, THitArea::BottomRightCorner},
             {{887, 627}, THitArea::BottomRightCorner},
             {{400, 636}, THitArea::BottomBorder},
             {{400, 634}, THitArea::Client},
             {{897, 300}, THitArea::RightBorder},
             {{450, 300}, THitArea::Client}})
        EXPECT_EQ(FrameHitTest(l, window, c.At), c.Want) << c.At.x() << "," << c.At.y();
}

} // namespace
