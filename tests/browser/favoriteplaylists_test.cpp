// Favourites to and from playlist files, and playlists or addresses dropped on the main window.

#include "browser/favorites.h"
#include "browser/stationbrowser.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"

#include "peers/standinplayer.h"
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Any QFile::write failure goes unchecked. A failed open returns only from this helper, so the
// calling test keeps running and its later expectations report the missing file.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(FavoritePlaylists, KeysAndSummary) {
    // A root address on plain http reduces to host:port, with 80 filled in when no port is given.
    // A path, an https scheme or a query keeps the whole address as the key.
    for (const auto& [url, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"http://127.0.0.1:8000/", "127.0.0.1:8000"},
             {"http://127.0.0.1/", "127.0.0.1:80"},
             {"http://127.0.0.1:8000/live.mp3", "http://127.0.0.1:8000/live.mp3"},
             {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/"},
             {"http://127.0.0.1:8000/?q=1", "http://127.0.0.1:8000/?q=1"}})
        EXPECT_EQ(FavoriteKeyFor(url), key) << url;

    TFavorites favorites;
    favorites.Add("127.0.0.1:8000");
    TPlaylistRead read;
    read.Entries.resize(2);
    read.Entries[0].Url = "http://127.0.0.1:8000/";
    read.Entries[1].Url = "http://127.0.0.1:8001/stream";
    read.Problems << "line 3: a local file, not played";
    const TFavoritesImport r = ImportFavorites(favorites, read);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Known, 1);
    // The summary gives the counts, then "N left out:" and each problem on its own line after
    // CRLF.
    EXPECT_EQ(ImportSummary(r), "1 station added, 1 already a favourite; 1 left out:\r\nline 3: "
                                "a local file, not played");
    // The added entry has a path, so by the cases above its key is the whole address.
    EXPECT_TRUE(favorites.Contains("http://127.0.0.1:8001/stream"));
}

// A browser with its data in a folder of its own and two favourites.
class FavoritesBrowser : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before reg, settings and browser take
    // paths inside it.
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    TSettingsStore settings{reg};
    TStationBrowser browser{settings, dir.path()};
    void AddTwo(const QString& second) {
        browser.AddFavorite("127.0.0.1:8000");
        browser.AddFavorite(second);
    }
};

TEST_F(FavoritesBrowser, ExportAndImportRoundTripThroughFiles) {
    AddTwo("http://127.0.0.1:8001/live.mp3");
    for (const auto& [name, format] :
         std::initializer_list<std::pair<const char*, TPlaylistFormat>>{
             {"f.pls", TPlaylistFormat::Pls},
             {"f.m3u", TPlaylistFormat::M3u},
             {"f.xspf", TPlaylistFormat::Xspf}}) {
        // An empty string means the export worked; a failure returns its message instead, as the
        // missing-folder case below shows.
        EXPECT_EQ(browser.ExportFavorites(dir.filePath(name), format), "") << name;
        TStationBrowser other(settings, dir.filePath(QString("other-") + name));
        // The folder is made after the browser is constructed but before ImportFavorites, whose
        // result is read back from FavoritesFile below.
        QDir().mkpath(dir.filePath(QString("other-") + name));
        EXPECT_EQ(other.ImportFavorites(dir.filePath(name)), "2 stations added.") << name;
        // Keys are compared as ordered lists, so each of the three formats must keep the entries'
        // order.
        EXPECT_EQ(other.Favorites.Keys(), browser.Favorites.Keys()) << name;
        // Saved with the favourites file.
        TFavorites saved;
        saved.Load(other.FavoritesFile());
        EXPECT_EQ(saved.Keys().size(), 2) << name;
    }
    EXPECT_NE(browser.ExportFavorites(dir.filePath("no/such/folder/f.pls"), TPlaylistFormat::Pls),
              "");
    WriteFile(dir.filePath("notes.txt"), "hello");
    // A readable file with no playlist in it and a file that cannot be opened give different
    // messages.
    EXPECT_TRUE(browser.ImportFavorites(dir.filePath("notes.txt")).contains("not a playlist"));
    EXPECT_TRUE(browser.ImportFavorites(dir.filePath("missing.pls")).contains("could not be read"));
}

// Exported entries are titled with the name their station's row shows; a favourite with no row
// keeps its key as its title.
TEST_F(FavoritesBrowser, ExportedTitlesComeFromTheRows) {
    AddTwo("127.0.0.2:8000");
    std::vector<std::unique_ptr<TCustomServer>> rows;
    for (int i = 0; i < 3000; ++i) {
        auto s = std::make_unique<TSCServer>(
            "10.9." + QString::number(i / 250) + "." + QString::number(i % 250), "8000");
        s->Name = "Other " + QString::number(i);
        rows.push_back(std::move(s));
    }
    // The matching row comes last, after all 3000 others, so the title lookup must reach the end
    // of the model.
    auto mine = std::make_unique<TSCServer>("127.0.0.1", "8000");
    mine->Name = "Loopback Radio";
    rows.push_back(std::move(mine));
    browser.Model.AddRows(std::move(rows));
    ASSERT_EQ(browser.ExportFavorites(dir.filePath("f.m3u"), TPlaylistFormat::M3u), "");
    QFile file(dir.filePath("f.m3u"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Loopback Radio")) << text.toStdString();
    EXPECT_TRUE(text.contains("127.0.0.2:8000")) << text.toStdString();
    EXPECT_FALSE(text.contains("Other ")) << text.toStdString();
}

// The main window's drop handlers, reached as the window system reaches them.
class TDropTarget : public Tqzmp3_form {
public:
    using Tqzmp3_form::dragEnterEvent;
    using Tqzmp3_form::dropEvent;
    using Tqzmp3_form::Tqzmp3_form;
};

class DroppedOnTheWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList boxes;
    std::unique_ptr<TAppContext> app;
    std::unique_ptr<Tqzmp3_form> form;
    std::unique_ptr<Tplayer_form> player;
    void SetUp() override {
        app = std::make_unique<TAppContext>(dir.filePath("registry.ini"), dir.path());
        form = std::make_unique<TDropTarget>(
            *app, Tqzmp3_form::TOptions{
                      [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
                          boxes << text;
                          return true;
                      },
                      QtRuntimeProbe(), false});
        form->FormCreate();
        app->Settings().Values.program_dir = WriteStandInPlayer(dir.path());
        player = std::make_unique<Tplayer_form>(&app->Settings());
        form->Attach(nullptr, nullptr, player.get());
    }
    // The player is stopped here as well, so it is stopped even when an assertion ends the test
    // early.
    void TearDown() override { player->StopPlayer(); }
};

TEST_F(DroppedOnTheWindow, PlaylistsAndAddressesPlayOthersAreExplained) {
    // The playlist mixes a file URL, a local path and one network address. Only the network entry
    // may play, and no box is shown.
    WriteFile(dir.filePath("mixed.m3u"),
              "#EXTM3U\nfile:///etc/passwd\n/home/x.mp3\n#EXTINF:-1,Two\nhttp://127.0.0.1:8123/\n");
    form->PlayDropped(QUrl::fromLocalFile(dir.filePath("mixed.m3u")).toString());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(player->Station().Address, "127.0.0.1");
    EXPECT_EQ(player->Station().Port, "8123");
    player->StopPlayer();

    form->PlayDropped("http://127.0.0.1:8124/live.mp3");
    EXPECT_TRUE(player->Active());
    // The port keeps the address's path, giving "8124/live.mp3".
    EXPECT_EQ(player->Station().Port, "8124/live.mp3");
    player->StopPlayer();

    WriteFile(dir.filePath("local.pls"), "[playlist]\nFile1=file:///etc/passwd\n");
    WriteFile(dir.filePath("binary.m3u"), QByteArray("http://x\0\1\2", 11));
    // Each of these five drops must be refused with exactly one box and no playback.
    for (const QString& dropped : {QUrl::fromLocalFile(dir.filePath("local.pls")).toString(),
                                   QUrl::fromLocalFile(dir.filePath("binary.m3u")).toString(),
                                   QUrl::fromLocalFile(dir.filePath("missing.pls")).toString(),
                                   QString("ftp://127.0.0.1/x"), QString("just text")}) {
        boxes.clear();
        form->PlayDropped(dropped);
        EXPECT_FALSE(player->Active()) << dropped.toStdString();
        ASSERT_EQ(boxes.size(), 1) << dropped.toStdString();
        EXPECT_TRUE(boxes[0].contains("cannot be played") || boxes[0].contains("can be played"))
            << boxes[0].toStdString();
    }

    EXPECT_TRUE(form->acceptDrops());

    // The window's own drop handlers: a dragged address is accepted, and dropping it plays.
    QMimeData mime;
    // Two lines of text are dropped, and the player is expected on port 8125, from the first line.
    mime.setText("http://127.0.0.1:8125/\nsecond line");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The cast holds because SetUp built form as a TDropTarget, whose using-declarations expose
    // the protected handlers.
    static_cast<TDropTarget*>(form.get())->dragEnterEvent(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<TDropTarget*>(form.get())->dropEvent(&drop);
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(player->Station().Port, "8125");
    player->StopPlayer();
    QMimeData file;
    // A drop carrying a file URL instead of text plays the playlist's network entry, port 8123.
    file.setUrls({QUrl::fromLocalFile(dir.filePath("mixed.m3u"))});
    QDropEvent fileDrop(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    static_cast<TDropTarget*>(form.get())->dropEvent(&fileDrop);
    EXPECT_EQ(player->Station().Port, "8123");
}

} // namespace
