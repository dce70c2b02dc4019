/*
 * Tests the skin loading below the window: skin.ini numbers, colours, tags and versions; turning a
 * magenta-keyed bitmap into rows of rectangles and back through the mask file format; and reading
 * packages from folders or zip files. The SkinPackage fixture writes packages into a temporary
 * folder with the skinfiles.h helpers, opens them with TSkinPackage and checks what RegionImage,
 * Bitmap, Read and Version return and which mask files appear on disk. TConsoleLines captures the
 * console so tests can check the messages logged for missing, broken or oversized files.
 */
#include "consolelines.h"
#include "core/trace.h"
#include "skinfiles.h"
#include "skins/regionmask.h"
#include "skins/skinini.h"
#include "skins/skinpackage.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A leading $ reads hexadecimal and surrounding spaces are allowed; empty text, words, a bare $, a
// negative hex value and anything past the 32-bit signed range, such as 2147483648, give no value.
TEST(SkinIni, NumbersColoursAndTags) {
    struct Case {
        const char* Text;
        std::optional<qint64> Want;
    };
    for (const Case& c : std::initializer_list<Case>{{"42", 42},
                                                     {" $FF00 ", 0xFF00},
                                                     {"$", std::nullopt},
                                                     {"$-1", std::nullopt},
                                                     {"-7", -7},
                                                     {"", std::nullopt},
                                                     {"red", std::nullopt},
                                                     {"99999999999999999999", std::nullopt},
                                                     {"2147483648", std::nullopt}})
        EXPECT_EQ(SkinIniNumber(c.Text), c.Want) << c.Text;

    // Section and key names differ in case from the fields to show that lookup ignores case; each
    // colour line after the first two is invalid in its own way.
    const TSkinIni ini("[COLORS]\r\nPrimaryColor=$0000FF\r\nsecondarycolor=123\r\n"
                       "primaryfontcolor=\r\nsecondaryfontcolor=white\r\n"
                       "highlightcolor=$FFFFFFFF\r\ntertiarycolor=-5\r\n"
                       "[tags]\r\nleftDX=4\r\nleftDY=-3\r\nPanelDX=31\r\nPanelDY=5\r\nMaskX=7\r\n");
    TColours c;
    // The copy of the defaults lets each rejected line be shown to leave its field unchanged.
    const TColours before = c;
    ini.ReadColours(c);
    EXPECT_EQ(c.primarycolor, 0xFFu); // keys and sections ignore letter case
    EXPECT_EQ(c.secondarycolor, 123u);
    EXPECT_EQ(c.primaryfontcolor, before.primaryfontcolor);     // empty
    EXPECT_EQ(c.secondaryfontcolor, before.secondaryfontcolor); // not a number
    EXPECT_EQ(c.highlightcolor, before.highlightcolor);         // not a colour
    EXPECT_EQ(c.tertiarycolor, before.tertiarycolor);           // negative
    EXPECT_EQ(c.altlinecolor, before.altlinecolor);             // missing
    // PanelDX 31 takes both panel offsets to 0.
    EXPECT_EQ(ini.Tags(), (TSkinTags{7, 0, 4, -3, 0, 0}));
    // As with the panel pair above, leftDX 100000 clears both left offsets, so leftDY 2 reads back
    // as 0, while PanelDX -30 is in range and kept.
    EXPECT_EQ(TSkinIni("[Tags]\nleftDX=100000\nleftDY=2\nPanelDX=-30\n").Tags(),
              (TSkinTags{0, 0, 0, 0, -30, 0}));
    // FolderVersion accepts the mixed-case [Tags] header that the zip rule below rejects; a
    // non-numeric version or text with no sections gives -1.
    EXPECT_EQ(TSkinIni("[Tags]\nversion=2\n").FolderVersion(), 2);
    EXPECT_EQ(TSkinIni("[Tags]\nversion=two\n").FolderVersion(), -1);
    EXPECT_EQ(TSkinIni("garbage\n=\n[\n").FolderVersion(), -1);
}

// ZipSkinVersion reads raw bytes with stricter rules than TSkinIni: the header must be exactly
// [TAGS], the version line must come after it, and the first such line decides, so skinversion=4
// wins over the later version=9.
TEST(SkinIni, ZipVersionRule) {
    struct Case {
        const char* Name;
        QByteArray Text;
        int Want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"upper-case section", "[colors]\r\n[TAGS]\r\nversion=3\r\n", 3},
             {"mixed-case section", "[Tags]\r\nversion=3\r\n", -1},
             {"version before the section", "version=5\n[TAGS]\nMaskX=1\n", -1},
             {"first version line counts", "[TAGS]\nskinversion=4\nversion=9\n", 4},
             {"not a number", "[TAGS]\nversion=x\n", -1},
             {"no equals sign", "[TAGS]\nversion\n", -1},
             {"empty", "", -1}})
        EXPECT_EQ(ZipSkinVersion(c.Text), c.Want) << c.Name;
}

// Each run of non-magenta pixels in a row becomes one rectangle, listed row by row and left to
// right.
TEST(RegionMask, ComputedRows) {
    QImage image(10, 3, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    for (int x = 3; x <= 5; ++x)
        image.setPixel(x, 0, qRgb(1, 2, 3));
    for (int x = 7; x < 10; ++x) // a run to the right edge is one pixel wider
        image.setPixel(x, 1, qRgb(1, 2, 3));
    // Black counts as solid; only magenta is cut, so the magenta pixel at x 1 splits row 2 into
    // two one-pixel rectangles.
    image.setPixel(0, 2, qRgb(0, 0, 0));
    image.setPixel(2, 2, qRgb(0, 0, 0));
    const TRegionRects rects = ComputeRegion(image);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], QRect(QPoint(3, 0), QPoint(5, 0)));
    EXPECT_EQ(rects[1], QRect(QPoint(7, 1), QPoint(10, 1)));
    EXPECT_EQ(rects[2], QRect(0, 2, 1, 1));
    EXPECT_EQ(rects[3], QRect(2, 2, 1, 1));

    QImage magenta(4, 4, QImage::Format_RGB32);
    magenta.fill(qRgb(255, 0, 255));
    // An all-magenta picture gives no rectangles, and encoding none gives four zero bytes, the
    // same bytes DecodeMask reads as NoRegion below.
    EXPECT_TRUE(ComputeRegion(magenta).empty());
    EXPECT_EQ(EncodeMask({}), QByteArray(4, '\0'));

    // Decoding the encoded rows gives back the same rectangles in the same order.
    const TMaskFile back = DecodeMask(EncodeMask(rects));
    EXPECT_EQ(back.Status, TMaskFile::TStatus::Region);
    EXPECT_EQ(back.Rects, rects);
    // The region does not depend on the order of the rectangles.
    EXPECT_EQ(ToRegion(rects), ToRegion({rects[3], rects[0], rects[2], rects[1]}));
    EXPECT_TRUE(ToRegion(rects).contains(QPoint(4, 0)));
    // (1, 2) is the magenta gap between the two single pixels of row 2.
    EXPECT_FALSE(ToRegion(rects).contains(QPoint(1, 2)));
}

TEST(RegionMask, BrokenMaskFiles) {
    // The byte offsets changed below are positions in this two-rectangle encoding.
    const QByteArray good = EncodeMask({QRect(0, 0, 4, 1), QRect(1, 1, 2, 1)});
    QByteArray tooMany = good;
    tooMany[12] = 9; // the count claims nine rectangles
    QByteArray inverted = good;
    inverted[4 + 32 + 8] = 0; // right of the first rectangle at 0, left of its left
    QByteArray notRects = good;
    notRects[8] = 2;
    QByteArray huge = good;
    huge[12] = 0;
    huge[13] = 0;
    huge[14] = 0x10; // 268 million rectangles
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TMaskFile::TStatus Want;
    };
    // Four zero bytes mean no region; three bytes or none are too short to hold even that.
    for (const Case& c : std::initializer_list<Case>{
             {"good", good, TMaskFile::TStatus::Region},
             {"no region", QByteArray(4, '\0'), TMaskFile::TStatus::NoRegion},
             {"empty", {}, TMaskFile::TStatus::Malformed},
             {"short", QByteArray(3, '\0'), TMaskFile::TStatus::Malformed},
             {"cut", good.left(good.size() - 5), TMaskFile::TStatus::Malformed},
             {"more rectangles than held", tooMany, TMaskFile::TStatus::Malformed},
             {"huge count", huge, TMaskFile::TStatus::Malformed},
             {"inverted rectangle", inverted, TMaskFile::TStatus::Malformed},
             {"not rectangles", notRects, TMaskFile::TStatus::Malformed},
             {"length only", QByteArray("\x20\0\0\0", 4), TMaskFile::TStatus::Malformed}}) {
        const TMaskFile m = DecodeMask(c.Bytes);
        EXPECT_EQ(m.Status, c.Want) << c.Name;
        // Only malformed results must carry a Problem text; the good cases are not checked for
        // one.
        if (c.Want == TMaskFile::TStatus::Malformed) {
            EXPECT_FALSE(m.Problem.isEmpty()) << c.Name;
        }
    }
}

TEST(RegionMask, NamesAndOutline) {
    // The mask name replaces the extension regardless of case, or is appended when there is none,
    // and stays in the image's folder.
    EXPECT_EQ(MaskFileFor("/skins/my.skin/left.bmp"), "/skins/my.skin/left.msk");
    EXPECT_EQ(MaskFileFor("/skins/my.skin/left"), "/skins/my.skin/left.msk");
    EXPECT_EQ(MaskFileFor("left.BMP"), "left.msk");

    // A 10x10 window; an image at (2, 3) of 4x2 whose left column is outside.
    const QRegion outline = WindowOutline(
        {10, 10}, {{{2, 3}, {4, 2}, QRegion(1, 0, 3, 2)}, {{0, 0}, {10, 10}, std::nullopt}});
    // The image's region is shifted by its position, so its excluded column 0 lands on window
    // column 2, rows 3 and 4, and stays outside although the second part, with no region, covers
    // the whole window.
    EXPECT_FALSE(outline.contains(QPoint(2, 3)));
    EXPECT_FALSE(outline.contains(QPoint(2, 4)));
    EXPECT_TRUE(outline.contains(QPoint(3, 3)));
    EXPECT_TRUE(outline.contains(QPoint(0, 0)));
    EXPECT_TRUE(outline.contains(QPoint(9, 9)));
}

// Each test gets a fresh folder; Basic is a minimal package: a skin.ini with the [TAGS] header, a
// 6x4 left.bmp with two magenta columns and a 5x5 blue topmid.bmp with none.
class SkinPackage : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Skins() const { return dir.filePath("skins"); }
    QString Path(const QString& name) const { return QDir(Skins()).filePath(name); }
    TSkinMembers Basic(int version = 2) const {
        return {{"skin.ini", SkinIniText(version, "[TAGS]")},
                {"left.bmp", BmpBytes(ShapedImage({6, 4}, 2))},
                {"topmid.bmp", BmpBytes(ShapedImage({5, 5}, 0, Qt::blue))}};
    }
};

// The first RegionImage computes the rectangles from the bitmap and writes left.msk; later loads
// read that file, so rewriting it changes the result.
TEST_F(SkinPackage, FolderMasksAreWrittenOnceAndComputedAgainWhenBroken) {
    ASSERT_TRUE(WriteSkinFolder(Path("my.skin"), Basic()));
    const TSkinPackage skin(Path("my.skin"));
    const QString mask = Path("my.skin/left.msk");
    ASSERT_FALSE(QFile::exists(mask));
    TRegionImageLoad load = skin.RegionImage("left.bmp");
    EXPECT_TRUE(load.Found);
    ASSERT_EQ(load.Region, TRegionImageLoad::TRegion::Set);
    // Columns 0 and 1 are magenta, so the outline starts at x 2; the run reaches the right edge,
    // so it is one pixel wider, giving width 5 for pixels 2 to 5.
    EXPECT_EQ(ToRegion(load.Rects).boundingRect(), QRect(2, 0, 5, 4));
    ASSERT_TRUE(QFile::exists(mask)); // next to the image, named like it

    // The mask file is what the next load reads: change it and the outline follows.
    QFile f(mask);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodeMask({QRect(0, 0, 1, 1)}));
    f.close();
    load = skin.RegionImage("left.bmp");
    // The hand-written one-pixel mask wins over the bitmap, so the file was read rather than the
    // bitmap scanned again.
    EXPECT_EQ(load.Rects, TRegionRects{QRect(0, 0, 1, 1)});

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4, '\0'));
    f.close();
    // Four zero bytes are a valid mask with no rectangles and read as Clear, not as a reason to
    // compute again.
    EXPECT_EQ(skin.RegionImage("left.bmp").Region, TRegionImageLoad::TRegion::Clear);

    // An empty file and a garbled one are both malformed: the load falls back to the bitmap's
    // rectangles, logs it and replaces the file with a good mask.
    for (const QByteArray& broken : {QByteArray(), QByteArray("\xff\xff\0\0junk", 8)}) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
        f.close();
        TConsoleLines console;
        load = skin.RegionImage("left.bmp");
        EXPECT_EQ(ToRegion(load.Rects).boundingRect(), QRect(2, 0, 5, 4));
        EXPECT_TRUE(console.Has("computed again"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(DecodeMask(f.readAll()).Status, TMaskFile::TStatus::Region); // rewritten
        f.close();
    }
    // With the mask gone, the next load computes and writes it again.
    QFile::remove(mask);
    EXPECT_EQ(skin.RegionImage("left.bmp").Region, TRegionImageLoad::TRegion::Set);
    EXPECT_TRUE(QFile::exists(mask));
}

// A skin from a stranger may hold a mask file that links elsewhere (a dangling link too):
// the mask is written as a new file in the skin's folder, and what the link names is left.
TEST_F(SkinPackage, AMaskFileThatIsALinkIsReplacedNotFollowed) {
    ASSERT_TRUE(WriteSkinFolder(Path("my.skin"), Basic()));
    const QString victim = dir.filePath("victim.txt");
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("precious");
    }
    // left.msk points at an existing file outside the skin and topmid.msk at a path that does not
    // exist, which writing through the link would create.
    ASSERT_TRUE(QFile::link(victim, Path("my.skin/left.msk")));
    ASSERT_TRUE(QFile::link(dir.filePath("not-there.txt"), Path("my.skin/topmid.msk")));
    const TSkinPackage skin(Path("my.skin"));
    EXPECT_EQ(skin.RegionImage("left.bmp").Region, TRegionImageLoad::TRegion::Set);
    // Only the effect on disk matters here, so the result is not checked.
    skin.RegionImage("topmid.bmp");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "precious");
    EXPECT_FALSE(QFile::exists(dir.filePath("not-there.txt")));
    for (const char* mask : {"my.skin/left.msk", "my.skin/topmid.msk"}) {
        const QFileInfo written(Path(mask));
        // Both links have become plain files holding the mask.
        EXPECT_FALSE(written.isSymLink()) << mask;
        EXPECT_TRUE(written.isFile()) << mask;
    }
}

TEST_F(SkinPackage, PictureTooTallForAMaskFile) {
    // 8 x 70,000 pixels: rows past 65,536 cannot be written to a mask file and read back.
    ASSERT_TRUE(
        WriteSkinFolder(Path("tall"), {{"left.bmp", BmpBytes(ShapedImage({8, 70000}, 1))}}));
    const TSkinPackage skin(Path("tall"));
    TConsoleLines console;
    const TRegionImageLoad load = skin.RegionImage("left.bmp");
    // Keep means the rectangles are not used and the outline stays as it was; no mask file is
    // written either.
    EXPECT_EQ(load.Region, TRegionImageLoad::TRegion::Keep);
    EXPECT_TRUE(console.Has("too large for an outline"));
    EXPECT_FALSE(QFile::exists(Path("tall/left.msk")));
    // A rectangle from row 65535 that is two rows tall ends on row 65536, one past the last row a
    // mask file holds; one row tall, it fits.
    EXPECT_FALSE(FitsMaskFile({QRect(0, 65535, 1, 2)}));
    EXPECT_TRUE(FitsMaskFile({QRect(0, 65535, 1, 1)}));
}

// The same members in a folder and a zip: Bitmap gives a null pixmap and logs the full path both
// for a member that is not a BMP and for one that is absent.
TEST_F(SkinPackage, MissingAndBadBitmapsAreLogged) {
    TSkinMembers members = Basic();
    members.push_back({"topright.bmp", "GIF89a not a bitmap"});
    ASSERT_TRUE(WriteSkinFolder(Path("odd"), members));
    ASSERT_TRUE(WriteSkinZip(Path("odd.zip"), members));
    for (const QString name : {"odd", "odd.zip"}) {
        const TSkinPackage skin(Path(name));
        TConsoleLines console;
        EXPECT_TRUE(skin.Bitmap("topright.bmp").isNull()) << name.toStdString();
        EXPECT_TRUE(skin.Bitmap("help.bmp").isNull());
        EXPECT_TRUE(console.Has("Faild to load skin:" + Path(name) + "/topright.bmp"))
            << console.Lines.join("\n").toStdString();
        EXPECT_TRUE(console.Has("Faild to load skin:" + Path(name) + "/help.bmp"));
        EXPECT_FALSE(skin.RegionImage("resizer.bmp").Found);
        EXPECT_EQ(skin.Bitmap("TopMid.BMP").size(), QSize(5, 5)); // letter case ignored
    }
}

// Mask members are used from the archive as they are, and names with .. or a leading slash are
// never matched by a lookup by plain name.
TEST_F(SkinPackage, ZipMembersAreReadNotUnpacked) {
    TSkinMembers members = Basic();
    members.push_back({"left.msk", EncodeMask({QRect(1, 1, 2, 2)})});
    members.push_back({"top.bmp", BmpBytes(ShapedImage({3, 3}, 1))});
    members.push_back({"top.msk", QByteArray(4, '\0')});
    members.push_back({"resizer.bmp", BmpBytes(ShapedImage({3, 3}, 1))});
    members.push_back({"resizer.msk", "\x10\0\0\0short"});
    members.push_back({"../escape.ini", "[TAGS]\nversion=9\n"});
    members.push_back({"/etc/absolute.bmp", BmpBytes(ShapedImage({3, 3}, 1))});
    ASSERT_TRUE(WriteSkinZip(Path("z.zip"), members));
    const QStringList before = QDir(Skins()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const TSkinPackage skin(Path("z.zip"));
    EXPECT_EQ(skin.OpenError(), "");
    EXPECT_EQ(skin.Version(), 2);
    EXPECT_EQ(skin.RegionImage("left.bmp").Rects, TRegionRects{QRect(1, 1, 2, 2)});
    const TRegionImageLoad top = skin.RegionImage("top.bmp");
    EXPECT_FALSE(top.Found); // a mask of n = 0 in a zip
    // No mask member, or a broken one: the outline stays as it was.
    EXPECT_EQ(skin.RegionImage("topmid.bmp").Region, TRegionImageLoad::TRegion::Keep);
    EXPECT_EQ(skin.RegionImage("resizer.bmp").Region, TRegionImageLoad::TRegion::Keep);
    // Neither the escaping name nor its base name reads, and the absolute member cannot be reached
    // by its file name.
    EXPECT_FALSE(skin.Read("../escape.ini"));
    EXPECT_FALSE(skin.Read("escape.ini"));
    EXPECT_FALSE(skin.Read("absolute.bmp"));
    // Nothing was written beside the zip or above it.
    EXPECT_EQ(QDir(Skins()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.ini")));
}

TEST_F(SkinPackage, HostileZips) {
    // A member that inflates far past the limit is cut off, not read whole.
    ASSERT_TRUE(WriteSkinZip(Path("bomb.zip"),
                             {{"skin.ini", SkinIniText(2, "[TAGS]")},
                              {"left.bmp", QByteArray(MaxSkinFileSize + 1024 * 1024, '\0')}}));
    const TSkinPackage bomb(Path("bomb.zip"));
    QString problem;
    // Read stops once the inflated size passes MaxSkinFileSize and reports why in problem; the
    // small skin.ini still reads, so Version is 2.
    EXPECT_FALSE(bomb.Read("left.bmp", &problem));
    EXPECT_EQ(problem, "larger than 32 MiB");
    EXPECT_EQ(bomb.Version(), 2);

    ASSERT_TRUE(WriteSkinZip(Path("whole.zip"), Basic()));
    QFile whole(Path("whole.zip"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // Half of a good zip, an empty file and plain text: each must fail to open, read nothing,
    // report version -1 and make LoadSkin return an error without a skin.
    for (const auto& [name, data] : std::initializer_list<std::pair<const char*, QByteArray>>{
             {"cut.zip", bytes.left(bytes.size() / 2)},
             {"empty.zip", {}},
             {"text.zip", "this is not a zip file at all"}}) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        const TSkinPackage skin(Path(name));
        EXPECT_NE(skin.OpenError(), "") << name;
        EXPECT_FALSE(skin.Read("skin.ini")) << name;
        EXPECT_EQ(skin.Version(), -1) << name;
        const TSkinLoadResult load = LoadSkin({Skins()}, name, TColours{});
        EXPECT_FALSE(load.Skin) << name;
        EXPECT_NE(load.Error, "") << name;
    }
}

// Listing spans two skin folders, lower-cases names, keeps the zip extension, drops old or
// unreadable versions and plain files, and lists default, found in both folders, once.
TEST_F(SkinPackage, ListingAndLoading) {
    ASSERT_TRUE(WriteSkinFolder(Path("default"), Basic()));
    ASSERT_TRUE(WriteSkinFolder(Path("Dark"), Basic(3)));
    ASSERT_TRUE(WriteSkinFolder(Path("old"), Basic(1)));
    // The same skin.ini with "[Tags]": accepted in a folder, version -1 in a zip.
    ASSERT_TRUE(WriteSkinFolder(Path("mixed"), {{"skin.ini", SkinIniText(2, "[Tags]")}}));
    ASSERT_TRUE(WriteSkinZip(Path("mixed.zip"), {{"skin.ini", SkinIniText(2, "[Tags]")}}));
    ASSERT_TRUE(WriteSkinZip(Path("Blue.zip"), Basic()));
    ASSERT_TRUE(WriteSkinFolder(dir.filePath("more/extra"), Basic()));
    ASSERT_TRUE(WriteSkinFolder(dir.filePath("more/default"), Basic()));
    QFile(Path("notes.txt")).open(QIODevice::WriteOnly);

    QStringList listed = ListSkins({Skins(), dir.filePath("more")});
    listed.sort();
    EXPECT_EQ(listed, QStringList({"blue.zip", "dark", "default", "extra", "mixed"}));

    // An unknown name resolves to the default folder, but a missing zip or a name that leaves the
    // skins folder resolves to nothing.
    EXPECT_EQ(SkinLocation({Skins()}, "nosuchskin"), QFileInfo(Path("default")).absoluteFilePath());
    EXPECT_EQ(SkinLocation({Skins()}, "missing.zip"), "");
    EXPECT_EQ(SkinLocation({Skins()}, "../skins"), "");

    TColours current;
    current.altlinecolor = 77;
    // Colours missing from the skin's ini come from current, here altlinecolor 77, while
    // primarycolor comes from the ini's $00FF00.
    const TSkinLoadResult dark = LoadSkin({Skins()}, "Dark", current);
    ASSERT_TRUE(dark.Skin) << dark.Error.toStdString();
    EXPECT_EQ(dark.Skin->Colours.primarycolor, 0xFF00u);
    EXPECT_EQ(dark.Skin->Colours.altlinecolor, 77u); // not in its skin.ini
    EXPECT_TRUE(LoadSkin({Skins()}, "blue.zip", current).Skin);
    // An empty name still loads a skin.
    EXPECT_TRUE(LoadSkin({Skins()}, "", current).Skin);
    // Version 1 and the version -1 of the mixed-case zip give the same too-old message.
    EXPECT_EQ(LoadSkin({Skins()}, "old", current).Error, "Skin version is too old");
    EXPECT_EQ(LoadSkin({Skins()}, "mixed.zip", current).Error, "Skin version is too old");
    EXPECT_NE(LoadSkin({Skins()}, "gone.zip", current).Error, "");
    // A skin folder that disappears while in use: its files read as missing.
    ASSERT_TRUE(QDir(Path("Dark")).removeRecursively());
    // The package reads from disk on each call, so with its folder removed left.bmp comes back
    // null.
    EXPECT_TRUE(dark.Skin->Package->Bitmap("left.bmp").isNull());
}

} // namespace
