// The player bar under the offscreen platform, playing demo stations of our own service.

#include "demostation.h"
#include "platform/registry.h"
#include "player/streamplayer.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "skins/ui/characterdisplay.h"
#include "stationvalue.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <array>
#include <gtest/gtest.h>
#include <map>

namespace {

// Each test builds a fresh bar over settings kept in a temporary file, with a silent audio output
// so no sound device is needed, and collects shown errors in a list.
class PlayerBar : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    TSettingsStore settings{reg};
    QStringList errors;
    std::unique_ptr<Tplayer_form> bar;
    void SetUp() override {
        bar = std::make_unique<Tplayer_form>(&settings);
        // The data folder is the temporary one, so files the bar writes go away with the test.
        bar->SetDataDir(dir.path());
        bar->SetAudioOutputFactory([] { return std::make_unique<TNullAudioOutput>(); });
        bar->ShowError = [this](const QString& e) { errors << e; };
    }
    // Framed true gives a station in the framed wave format; false gives an MP3 one, which the
    // framed reader refuses.
    static std::unique_ptr<TDemoStation> Demo(bool framed) {
        QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
        loop.open(QIODevice::ReadOnly);
        TDemoStationConfig config;
        config.Framed = framed;
        config.Name = framed ? "Framed Demo" : "MP3 Demo";
        config.Genre = "Jazz";
        config.Titles = {"Carrier Wave - Slow Start"};
        auto s = std::make_unique<TDemoStation>(config, loop.readAll());
        QString error;
        // A station that cannot start marks the test as failed but is still returned.
        EXPECT_TRUE(s->Start(&error)) << error.toStdString();
        return s;
    }
};

TEST_F(PlayerBar, PlaysAFramedStationWithTheBuiltInPlayer) {
    auto station = Demo(true);
    TStationInfo s = StationAt("127.0.0.1", QString::number(station->Config().Port));
    s.Name = "Framed Demo";
    // Stream type 1 sends the station to the built-in stream player, as Kind shows.
    s.StreamType = 1;
    bool active = false;
    bar->OnActiveChanged = [&](bool a) { active = a; };
    bar->LaunchServer(s);
    // OnActiveChanged fires during LaunchServer itself, before any data arrives.
    EXPECT_TRUE(active);
    EXPECT_EQ(bar->Kind(), Tplayer_form::pkStream);
    // Right after the launch the song line reads CONNECTING, until the station's title replaces
    // it.
    EXPECT_TRUE(bar->DisplayText().startsWith("Framed Demo\rSONG: CONNECTING"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->DisplayText() == "Framed Demo\rSONG: Carrier Wave - Slow Start"; }, 8000))
        << bar->DisplayText().toStdString();
    EXPECT_TRUE(bar->buycd_butt->isEnabled());
    EXPECT_EQ(station->Listeners(), 1);
    // The character display shows the same text in capitals.
    EXPECT_EQ(bar->title_display->Text(), "FRAMED DEMO\rSONG: CARRIER WAVE - SLOW START");
    // Setting SONAVIRE_SHOT saves a picture of the playing bar to that path.
    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT")) {
        bar->resize(705, bar->sizeHint().height());
        bar->grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
    }
    // Clicking stop makes the player idle at once; the station sees the listener leave shortly
    // after.
    bar->stop_butt->click();
    EXPECT_FALSE(active);
    EXPECT_FALSE(bar->StreamPlayer()->Active());
    EXPECT_TRUE(QTest::qWaitFor([&] { return station->Listeners() == 0; }, 3000));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PlayerBar, ADoubleClickOnAnotherFramedStationWhilePlayingSwitchesToIt) {
    auto first = Demo(true);
    auto second = Demo(true);
    const auto framed = [](const TDemoStation& d) {
        TStationInfo s = StationAt("127.0.0.1", QString::number(d.Config().Port));
        s.Name = "Framed Demo";
        s.StreamType = 1;
        return s;
    };
    // Another station, then the same one again: each launch stops what plays and plays anew.
    for (const TDemoStation* next : {first.get(), second.get(), second.get()}) {
        bar->LaunchServer(framed(*next));
        ASSERT_TRUE(QTest::qWaitFor([&] { return next->Listeners() == 1; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bar->DisplayText().endsWith("Carrier Wave - Slow Start"); }, 8000))
            << bar->DisplayText().toStdString();
        EXPECT_TRUE(bar->StreamPlayer()->Active());
    }
    // The first station's listener leaves once the second launch has replaced it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->Listeners() == 0; }, 3000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    bar->StopPlayer();
}

TEST_F(PlayerBar, AnMp3StationMarkedAsFramedIsRefused) {
    auto station = Demo(false);
    TStationInfo s = StationAt("127.0.0.1", QString::number(station->Config().Port));
    s.StreamType = 1;
    // The MP3 reply lacks the wave format in its genre field, so the launch fails with the header
    // verdict's message.
    bar->LaunchServer(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    EXPECT_EQ(errors.first(), "Not a Windows Audio Server");
    EXPECT_FALSE(bar->Active());
}

TEST_F(PlayerBar, MediaStationsPlayInTheMediaPlayerOrSayWhyNot) {
    auto station = Demo(false);
    TStationInfo s = StationAt("127.0.0.1", QString::number(station->Config().Port));
    // Stream type 3 plays through the media player, which opens StreamURL instead of the host and
    // port.
    s.StreamType = 3;
    s.StreamURL = QString("http://127.0.0.1:%1/").arg(station->Config().Port);
    bar->LaunchServer(s);
    EXPECT_EQ(bar->Kind(), Tplayer_form::pkWindowsMedia);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return station->Listeners() == 1 || !errors.isEmpty(); }, 10000));
    // Whether the media backend can play depends on the system, so either a listener or the
    // connection error is accepted.
    if (errors.isEmpty()) {
        bar->StopPlayer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return station->Listeners() == 0; }, 5000));
    } else {
        EXPECT_TRUE(errors.first().startsWith("Sonavire was not able to connect to that station."));
    }

    // Listening on port 0 picks a free port; closing the server right away leaves nothing
    // listening there, so the launch must fail.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    errors.clear();
    s.StreamURL = QString("http://127.0.0.1:%1/").arg(port);
    bar->LaunchServer(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_TRUE(errors.first().startsWith("Sonavire was not able to connect to that station.\r\n"
                                          "The following error was reported:\r\n"));
    EXPECT_FALSE(bar->Active());
}

TEST_F(PlayerBar, TheDockButtonUsesTheSavedEdgeAndStopBringsTheBarBack) {
    int backs = 0;
    QList<bool> mainVisible;
    bar->OnDockBack = [&](Tplayer_form*) { ++backs; };
    bar->OnMainWindowVisible = [&](bool v) { mainVisible << v; };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // "x" is neither t nor b and docks at the bottom, like b.
    for (const char* edge : {"t", "b", "x"}) {
        settings.WriteSetting("playeredge", edge);
        bar->dock_butt->click();
        EXPECT_TRUE(bar->OnScreenEdge());
        EXPECT_EQ(bar->dock_butt->toolTip(), "Undock this bar from the Desktop");
        // A docked bar is 30 pixels tall: screen.bottom() - 29 is its top row at the bottom edge.
        EXPECT_EQ(bar->geometry().top(), QString(edge) == "t" ? screen.top() : screen.bottom() - 29)
            << edge;
        EXPECT_EQ(bar->width(), screen.width());
        bar->stop_butt->click(); // stopping on the edge brings it back
        EXPECT_FALSE(bar->OnScreenEdge());
        EXPECT_EQ(bar->dock_butt->toolTip(), "Dock this bar on the Desktop");
    }
    // Each of the three rounds docks, which hides the main window, and stops, which shows it again
    // and hands the bar back once.
    EXPECT_EQ(backs, 3);
    EXPECT_EQ(mainVisible, (QList<bool>{false, true, false, true, false, true}));
}

TEST_F(PlayerBar, AStopForAnyReasonBringsTheBarBackBeforeItIsReportedIdle) {
    auto station = Demo(true);
    TStationInfo s = StationAt("127.0.0.1", QString::number(station->Config().Port));
    s.Name = "Framed Demo";
    s.StreamType = 1;
    QStringList events;
    bar->OnDockBack = [&](Tplayer_form*) { events << "back"; };
    bar->OnMainWindowVisible = [&](bool v) { events << (v ? "main shown" : "main hidden"); };
    bar->OnActiveChanged = [&](bool a) {
        events << QString(a ? "active" : "idle") + (bar->OnScreenEdge() ? " on edge" : "");
    };
    // Events are cleared after docking, so each check sees only what the stop or the relaunch
    // caused.
    const auto playOnTheEdge = [&] {
        bar->LaunchServer(s);
        bar->dock_butt->click();
        ASSERT_TRUE(bar->OnScreenEdge());
        events.clear();
    };
    // A stream that fails.
    playOnTheEdge();
    // Destroying the station ends the stream with an error instead of a stop click.
    station.reset(); // the station goes away: the stream ends with an error
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->Active(); }, 10000));
    EXPECT_FALSE(bar->OnScreenEdge());
    // The order proves the bar left the edge and the main window came back before idle was
    // reported; idle carries no on-edge mark.
    EXPECT_EQ(events, (QStringList{"main shown", "back", "idle"}));

    // A new launch while on the edge.
    station = Demo(true);
    s = StationAt("127.0.0.1", QString::number(station->Config().Port));
    s.StreamType = 1;
    // The second LaunchServer while docked stops the first play, undocking before the new play
    // reports active.
    playOnTheEdge();
    bar->LaunchServer(s);
    EXPECT_FALSE(bar->OnScreenEdge());
    EXPECT_EQ(events, (QStringList{"main shown", "back", "idle", "active"}));
    bar->StopPlayer();
}

TEST_F(PlayerBar, AClickOnABarOutsideTheDesktopBringsItBackWithinReach) {
    bar->dock_butt->click();
    ASSERT_TRUE(bar->OnScreenEdge());
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Placing it 200 pixels past the desktop's right side puts it wholly out of reach.
    bar->setGeometry(desktop.right() + 200, 100, 300, 30); // dragged off the desktop
    ASSERT_GT(bar->x(), desktop.width());
    bar->activateWindow();
    // Pressing the mouse on it gives it the focus (the release would end a drag).
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() - 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->x() <= desktop.width(); }, 2000)) << bar->x();
    // 25 pixels stay on the desktop, as KeepReachable keeps.
    EXPECT_EQ(bar->frameGeometry().left(), desktop.width() - 25);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(3, 2));
    // Undocking leaves the bar in its normal state.
    bar->dock_butt->click();
}

TEST_F(PlayerBar, DraggingTheDockedBarToTheTopEdgeRemembersIt) {
    settings.WriteSetting("playeredge", "b");
    bar->dock_butt->click();
    ASSERT_EQ(bar->Edge(), TAppBarEdge::Bottom);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The press is near the bar's top middle, and the move carries a global position one pixel
    // below the screen's top.
    const QPoint start(bar->width() / 2, 2);
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start),
                     QPointF(screen.center().x(), screen.top() + 1), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The move is sent as a raw event so it carries the held left button and the chosen global
    // position.
    QApplication::sendEvent(bar.get(), &move);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {},
                        bar->mapFromGlobal(QPoint(screen.center().x(), screen.top() + 1)));
    // Dropping there selects the top edge, saves it as "t" and moves the bar to the screen's top.
    EXPECT_EQ(bar->Edge(), TAppBarEdge::Top);
    EXPECT_EQ(settings.ReadSetting("playeredge"), "t");
    EXPECT_EQ(bar->geometry().top(), screen.top());
    bar->dock_butt->click();
    EXPECT_FALSE(bar->OnScreenEdge());
}

// Digits have their own set, with '-' and ':' after 0-9 and no space. The letters set puts A-Z in
// row 0 and digits in row 1, where '.' and ',' share a cell.
TEST(CharacterDisplay, CellsOfTheTwoCharacterSets) {
    struct {
        QChar c;
        TNumberType type;
        std::optional<QPoint> cell;
    } cases[] = {
        {'7', TNumberType::Digits, QPoint(7, 0)},
        {'-', TNumberType::Digits, QPoint(10, 0)},
        {':', TNumberType::Digits, QPoint(11, 0)},
        {' ', TNumberType::Digits, std::nullopt},
        {'A', TNumberType::LettersDigits, QPoint(0, 0)},
        {'Z', TNumberType::LettersDigits, QPoint(25, 0)},
        {' ', TNumberType::LettersDigits, QPoint(29, 0)},
        {'7', TNumberType::LettersDigits, QPoint(7, 1)},
        {'.', TNumberType::LettersDigits, QPoint(27, 1)},
        {',', TNumberType::LettersDigits, QPoint(27, 1)},
        {'*', TNumberType::LettersDigits, QPoint(30, 1)},
        {'a', TNumberType::LettersDigits, std::nullopt},
        {QChar(0xE9), TNumberType::LettersDigits, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellOf(c.c, c.type), c.cell) << QString(c.c).toStdString();
    TCharacterDisplay d(TimeDisplayLayout());
    // SetText capitalises a-z only, so é keeps its case.
    d.SetText("song: é");
    EXPECT_EQ(d.Text(), "SONG: é"); // only a-z change
    QImage bitmap(20, 13, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    // The colour is taken from the bitmap's bottom-left pixel, here (0, 12) of a 13-high image.
    bitmap.setPixelColor(0, 12, QColor(1, 2, 3));
    d.SetBitmap(bitmap);
    EXPECT_EQ(d.Colour(), QColor(1, 2, 3));
}

// A glyph's ink scaled to a 10 x 10 grid (ink share per square): shapes of any size compare.
using TShape = std::array<double, 100>;
// Ink is any pixel brighter than 128 grey; the grid spans the ink's bounding box, so position and
// size drop out.
TShape ShapeOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                ink |= QRect(x, y, 1, 1);
    TShape shape{};
    if (ink.isEmpty())
        return shape;
    for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 10; ++gx) {
            // Each square starts at the floor and ends at the ceiling of its share, and is at
            // least one pixel wide. For an ink box 5 wide, squares 0 and 1 both cover pixel 0, so
            // each pixel counts twice across.
            const int x0 = ink.left() + gx * ink.width() / 10;
            const int y0 = ink.top() + gy * ink.height() / 10;
            const int x1 = qMax(x0 + 1, ink.left() + ((gx + 1) * ink.width() + 9) / 10);
            const int y1 = qMax(y0 + 1, ink.top() + ((gy + 1) * ink.height() + 9) / 10);
            double sum = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    sum += qGray(image.pixel(qMin(x, image.width() - 1),
                                             qMin(y, image.height() - 1))) > 128;
            // The value is the share of inked pixels in the square, from 0 to 1.
            shape[size_t(gy * 10 + gx)] = sum / ((x1 - x0) * (y1 - y0));
        }
    return shape;
}

// Sum of squared differences over the 100 squares; smaller means more alike.
double Distance(const TShape& a, const TShape& b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// A character's 5 x 6 cell of the title bitmap, ink white on black; null without a cell.
QImage GlyphOf(const QImage& bitmap, QChar c) {
    // Characters without a cell in the letters set give a null image.
    const auto cell = CellOf(c, TNumberType::LettersDigits);
    if (!cell)
        return {};
    // The bitmap's bottom-left pixel is taken as the background; any other colour counts as ink.
    const QColor background = bitmap.pixelColor(0, bitmap.height() - 1);
    QImage glyph(5, 6, QImage::Format_Grayscale8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) {
            // Cells are 5 by 6 pixels, so the cell's column and row scale by those sizes.
            const QColor pixel = bitmap.pixelColor(cell->x() * 5 + x, cell->y() * 6 + y);
            glyph.setPixelColor(x, y, pixel == background ? Qt::black : Qt::white);
        }
    return glyph;
}

// The character drawn large in an ordinary font: what the glyph should look like.
TShape ReferenceShape(QChar c) {
    // The large size gives a smooth reference, and ShapeOf scales both shapes to the same grid.
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(70);
    font.setBold(true);
    QImage image(120, 120, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPoint(20, 90), QString(c));
    p.end();
    return ShapeOf(image);
}

TEST(CharacterBitmap, EveryLetterAndDigitReadsAsItself) {
    const QImage bitmap = LoadDefaultSkinBitmap("songtext.bmp");
    // 31 cells across and 3 rows, each 5 by 6 pixels, make a 155 by 18 bitmap.
    ASSERT_EQ(bitmap.size(), QSize(31 * 5, 3 * 6));
    const QString chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::map<QChar, TShape> references;
    for (QChar c : chars)
        references[c] = ReferenceShape(c);
    // At five pixels these pairs differ only in a detail a font at 70 pixels does not stress.
    const QStringList lookAlikes = {"QO", "5S"};
    for (QChar c : chars) {
        const TShape glyph = ShapeOf(GlyphOf(bitmap, c));
        QChar nearest;
        double best = 1e9;
        for (QChar other : chars)
            if (const double d = Distance(glyph, references[other]); d < best)
                best = d, nearest = other;
        // Only the listed order is allowed, so Q may read as O and 5 as S, not the other way
        // round.
        const bool lookAlike = lookAlikes.contains(QString(c) + nearest);
        EXPECT_TRUE(nearest == c || lookAlike)
            << QString(c).toStdString() << " reads as " << QString(nearest).toStdString();
    }
    // Every sign has a glyph of its own: none blank, no two the same.
    std::map<QByteArray, QChar> seen;
    // Exact bit patterns are compared, so any two signs drawn alike are caught.
    for (QChar c : QString("\"@~:()-'!_+\\/[]^&%.=$*")) {
        const QImage glyph = GlyphOf(bitmap, c);
        QByteArray bits;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                bits += qGray(glyph.pixel(x, y)) > 128 ? '#' : '.';
        EXPECT_TRUE(bits.contains('#')) << QString(c).toStdString();
        EXPECT_EQ(seen.count(bits), 0u) << QString(c).toStdString();
        seen[bits] = c;
    }
    // A space has a cell, so its glyph exists even though it is blank.
    EXPECT_FALSE(GlyphOf(bitmap, ' ').isNull());

    // The two letters that read wrong before ("CARRIER WAVE" as "YAYE"): V and W have their
    // own points at the bottom and do not run into a Y or a blot.
    const auto rows = [&](QChar c) {
        const QImage glyph = GlyphOf(bitmap, c);
        QStringList out;
        for (int y = 0; y < 5; ++y) {
            QString row;
            for (int x = 0; x < 5; ++x)
                row += qGray(glyph.pixel(x, y)) > 128 ? '#' : '.';
            out << row;
        }
        return out;
    };
    EXPECT_EQ(rows('V'), (QStringList{"#...#", "#...#", ".#.#.", ".#.#.", "..#.."}));
    EXPECT_EQ(rows('W'), (QStringList{"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}));
}

} // namespace
