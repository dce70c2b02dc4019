// The main window in our own skins under the offscreen platform: the frame, its outline and
// the colours of every window after a switch, and skins that go wrong.

#include "chat/ui/chat_main.h"
#include "core/ui/skincolours.h"
#include "platform/registry.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "skinfiles.h"
#include "skins/currentskin.h"
#include "skins/ui/characterdisplay.h"
#include "skins/ui/skinnedframe.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SkinnedWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TAppContext> app;
    std::unique_ptr<Tqzmp3_form> form;
    void Start(const QString& skin = {}, bool systemFrame = false) {
        {
            TRegistry reg(dir.filePath("registry.ini"));
            TSettingsStore s(reg);
            s.Values.skinpathbox = skin;
            s.Values.systemframe = systemFrame;
            s.SaveDialogValues();
        }
        app = std::make_unique<TAppContext>(dir.filePath("registry.ini"), dir.path());
        form = std::make_unique<Tqzmp3_form>(
            *app, Tqzmp3_form::TOptions{[](auto&&...) { return false; }, QtRuntimeProbe(), false});
        form->FormCreate();
        form->resize(900, 640);
        form->show();
    }
};

TEST_F(SkinnedWindow, OurSkinsShapeTheWindow) {
    Start(); // the default skin, from the source tree
    ASSERT_TRUE(app->Skin().Skin());
    EXPECT_EQ(app->Skin().Skin()->Name, "default");
    TSkinnedFrame& frame = *form->Frame();
    EXPECT_TRUE(frame.Enabled());
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->contentsMargins(), QMargins(4, 28, 4, 4));
    const QRegion outline = frame.Outline();
    // Rounded corners at the top left, the top right and the bottom right are outside.
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(899, 0)));
    EXPECT_FALSE(outline.contains(QPoint(899, 639)));
    EXPECT_FALSE(outline.contains(QPoint(0, 639)));
    for (const QPoint inside : {QPoint(8, 8), QPoint(450, 320), QPoint(899, 320), QPoint(450, 639)})
        EXPECT_TRUE(outline.contains(inside)) << inside.x() << "," << inside.y();
    // The outline follows the size.
    form->resize(700, 500);
    EXPECT_FALSE(frame.Outline().contains(QPoint(699, 499)));
    EXPECT_TRUE(frame.Outline().contains(QPoint(699, 250)));
    EXPECT_FALSE(form->refresh_butt->icon().isNull());
    EXPECT_FALSE(frame.CloseButton->isHidden());
    // Pictures of other windows' buttons and of the pages' tabs.
    EXPECT_FALSE(form->ChatForm()->connect_butt->icon().isNull());
    EXPECT_EQ(form->ChatForm()->connect_butt->text(), "Connect"); // beside its caption
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(form->tabs->tabIcon(i).isNull()) << i;

    // The dark skin without a restart: colours of this and other windows, the player bar's
    // display characters.
    QWidget other;
    ApplyPrimaryColours(other, app->Settings());
    Tplayer_form player(&app->Settings());
    form->Attach(nullptr, nullptr, &player);
    const QColor before = form->palette().color(QPalette::Window);
    EXPECT_EQ(app->Skin().Load("dark"), "");
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_NE(before, QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(other.palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(player.palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_FALSE(form->Frame()->Outline().contains(QPoint(0, 0)));
}

TEST_F(SkinnedWindow, CaptionDragsAndBordersSize) {
    Start();
    form->move(100, 100);
    const QPoint start = form->pos();
    // No window manager here: the frame moves and sizes the window itself.
    QTest::mousePress(form.get(), Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(form.get(), QPoint(340, 30));
    QTest::mouseRelease(form.get(), Qt::LeftButton, {}, QPoint(340, 30));
    EXPECT_EQ(form->pos(), start + QPoint(40, 20));
    const QSize size = form->size();
    QTest::mousePress(form.get(), Qt::LeftButton, {}, QPoint(size.width() - 2, size.height() - 2));
    QTest::mouseMove(form.get(), QPoint(size.width() - 52, size.height() - 32));
    QTest::mouseRelease(form.get(), Qt::LeftButton, {});
    EXPECT_EQ(form->size(), size - QSize(50, 30));
    // A press on the client area moves nothing.
    const QPoint before = form->pos();
    QTest::mousePress(form.get(), Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(form.get(), QPoint(420, 320));
    QTest::mouseRelease(form.get(), Qt::LeftButton, {});
    EXPECT_EQ(form->pos(), before);
}

TEST_F(SkinnedWindow, SystemFrameSetting) {
    Start({}, true);
    EXPECT_FALSE(form->Frame()->Enabled());
    EXPECT_FALSE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->contentsMargins(), QMargins());
    EXPECT_TRUE(form->Frame()->CloseButton->isHidden());
    form->Frame()->SetEnabled(true);
    EXPECT_TRUE(form->isVisible()); // a change of frame keeps the window on the screen
    EXPECT_FALSE(form->Frame()->Outline().contains(QPoint(0, 0)));
}

TEST_F(SkinnedWindow, BrokenSkinsEndInAWorkingLook) {
    const QString skins = dir.filePath("skins");
    // A skin whose pictures are all wrong: not bitmaps, short and lying masks.
    ASSERT_TRUE(WriteSkinFolder(skins + "/broken",
                                {{"skin.ini", "[colors]\nprimarycolor=$999999999\n"
                                              "primaryfontcolor=abc\n[Tags]\nversion=2\n"
                                              "leftDX=9999999\nPanelDX=-31\n"},
                                 {"left.bmp", "BM this is not a bitmap"},
                                 {"top.bmp", BmpBytes(ShapedImage({20, 28}, 3))},
                                 {"top.msk", "\x40\0\0\0\x20\0\0\0\x01\0\0\0\xff\xff\0\0"},
                                 {"resizer.bmp", QByteArray(5000, 'x')},
                                 {"refresh.bmp", QByteArray()}}));
    ASSERT_TRUE(WriteSkinZip(skins + "/cut.zip", {{"skin.ini", "[TAGS]\nversion=2\n"}}));
    QFile cut(skins + "/cut.zip");
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    Start("cut.zip"); // a skin that fails at start: the default skin, and a message
    ASSERT_TRUE(app->Skin().Skin());
    EXPECT_EQ(app->Skin().Skin()->Name, "default");
    EXPECT_TRUE(form->status_text->text().contains("could not be loaded"))
        << form->status_text->text().toStdString();

    EXPECT_EQ(app->Skin().Load("broken"), "");
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x4D, 0x4D, 0x7F)); // kept
    EXPECT_FALSE(form->refresh_butt->icon().isNull());             // the picture before stays
    EXPECT_FALSE(form->Frame()->Outline().contains(QPoint(0, 0))); // so does the outline
    // The broken mask of "top.bmp" was computed again from its picture.
    EXPECT_TRUE(form->Frame()->Outline().contains(QPoint(5, 5)));

    // A skin folder that disappears while in use: loading it again gives the default skin.
    ASSERT_TRUE(QDir(skins + "/broken").removeRecursively());
    EXPECT_EQ(app->Skin().Load("broken"), "");
    EXPECT_TRUE(app->Skin().Skin()->Package->Location().endsWith("/default"));
    EXPECT_FALSE(form->refresh_butt->icon().isNull());
    EXPECT_EQ(app->Skin().Load("dark"), "");
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
}

} // namespace
