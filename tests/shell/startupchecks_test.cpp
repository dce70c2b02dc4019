/*
 * Table-driven tests of start-up checks that need no windows. They cover exact matching of the
 * console switch, strict version comparison, the low-resource warning at 20 % and below, and the
 * dependency check. When a library is missing or too old, the dependency check asks the user, and
 * on OK it writes a fresh update offer into settings and runs the updater.
 */
#include "core/strings.h"
#include "settings/settingsstore.h"
#include "shell/startupchecks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The switch counts only as the exact first argument: other case, trailing characters, a leading
// blank, a later position or no arguments all fail.
TEST(StartupChecks, ConsoleSwitchMustBeTheExactFirstArgument) {
    struct {
        QStringList args;
        bool opens;
    } cases[] = {
        {{"rivudEdaror!!!"}, true},
        {{"rivudEdaror!!!", "more"}, true},
        {{"RIVUDEDAROR!!!"}, false},
        {{"rivudEdaror!!!x"}, false},
        {{" rivudEdaror!!!"}, false},
        {{"other", "rivudEdaror!!!"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsConsoleSwitch(c.args), c.opens) << c.args.join(',').toStdString();
}

TEST(StartupChecks, FileVersionMustBeStrictlyGreater) {
    struct {
        std::optional<TFileVersion> v;
        bool passes;
    } cases[] = {
        {TFileVersion{4, 70, 0, 0}, false},
        {TFileVersion{4, 70, 0, 1}, true},
        {TFileVersion{4, 71, 0, 0}, true},
        {TFileVersion{4, 69, 9, 9}, false},
        {TFileVersion{5, 0, 0, 0}, true},
        {TFileVersion{3, 99, 99, 99}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFileVersion(c.v, 4, 70, 0, 0), c.passes);
}

// Returns whatever figures the test stores in r.
struct FixedProbe : IResourceProbe {
    TResourceFigures r;
    TResourceFigures GetSystemResources() const override { return r; }
};

// Any figure at 20 or below warns, while 21 does not; the warning offers OK and Cancel, and
// cancelling makes the test return false. For example {0, 50, 50} warns.
TEST(StartupChecks, ResourcesAtTwentyPercentOrLessWarn) {
    struct {
        TResourceFigures r;
        bool warns;
    } cases[] = {{{21, 21, 21}, false},  {{20, 100, 100}, true},   {{100, 20, 100}, true},
                 {{100, 100, 20}, true}, {{100, 100, 100}, false}, {{0, 50, 50}, true}};
    for (const auto& c : cases) {
        FixedProbe probe;
        probe.r = c.r;
        QString shown;
        const TPrompt cancel = [&](const QString& text, const QString& caption, TPromptKind,
                                   TPromptButtons buttons) {
            shown = text;
            EXPECT_EQ(caption, "Sonavire Warning");
            EXPECT_EQ(buttons, TPromptButtons::OkCancel);
            return false;
        };
        EXPECT_EQ(StartupResourceTest(probe, cancel), !c.warns);
        EXPECT_EQ(!shown.isEmpty(), c.warns);
    }
    FixedProbe low;
    low.r = {20, 30, 40};
    QString text;
    // A bare warning only informs, with an OK button; its text lists the three figures separated
    // by \r.
    ResourceWarning(low, [&](const QString& t, const QString&, TPromptKind, TPromptButtons b) {
        text = t;
        EXPECT_EQ(b, TPromptButtons::Ok);
        return true;
    });
    EXPECT_EQ(text, "Your system resources are low. You may need to close some programs or "
                    "restart Windows.\r\rSystem = 20%\rUser = 30%\rGDI = 40%");
    EXPECT_TRUE(StartupResourceTest(TPlatformResourceProbe(), nullptr)); // never asks here
}

class DependencyCheckTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("registry.ini")};
    TSettingsStore settings{reg};
    QStringList asked;
    int updaterRuns = 0;
    TPrompt answer(bool ok) {
        return [this, ok](const QString& text, const QString&, TPromptKind, TPromptButtons) {
            asked << text;
            return ok;
        };
    }
    // Whether the rich text library is present, the controls version (possibly none), and the
    // version it must exceed, 6.4.2.0.
    static TDependencyProbe probe(bool rich, std::optional<TFileVersion> controls) {
        return {[rich] { return rich; }, [controls] { return controls; }, {6, 4, 2, 0}};
    }
};

TEST_F(DependencyCheckTest, TheBuildRuntimePasses) {
    EXPECT_EQ(DependencyCheck(QtRuntimeProbe(), settings, answer(true), nullptr),
              TDependencyResult::Passed);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(DependencyCheckTest, AnOldLibraryOffersTheDownloadAndWritesTheOffer) {
    // What an earlier pushed offer left goes: the new offer is the whole offer.
    settings.WriteSetting("updatesha256", QString(64, u'a'));
    settings.WriteSetting("updatesig", "old");
    settings.WriteSetting("dl2", "ftp://127.0.0.1/old");
    const auto result = DependencyCheck(probe(true, TFileVersion{6, 4, 2, 0}), settings,
                                        answer(true), [this] { ++updaterRuns; });
    EXPECT_EQ(result, TDependencyResult::EndAfterUpdate);
    EXPECT_EQ(asked, QStringList{Res::S65252});
    EXPECT_EQ(updaterRuns, 1);
    EXPECT_EQ(settings.ReadSetting("updatever"), "4.70");
    EXPECT_EQ(settings.ReadSetting("updatedesc"), "MS Common Controls");
    EXPECT_TRUE(settings.ReadSetting("updateurl").endsWith("/download/40comupd.exe"));
    EXPECT_EQ(settings.ReadSetting("dl1"), settings.ReadSetting("updateurl"));
    EXPECT_EQ(settings.ReadSetting("updatesize"), "500kb");
    EXPECT_EQ(settings.ReadSetting("dlcount"), "1");
    EXPECT_EQ(settings.ReadSetting("dl1desc"), "127.0.0.1");
    // Keys left by the earlier offer are cleared.
    for (const char* gone : {"updatesha256", "updatesig", "dl2"})
        EXPECT_EQ(settings.ReadSetting(gone), "") << gone;
}

TEST_F(DependencyCheckTest, CancelEndsWithoutWritingAnything) {
    // No controls version also fails; Cancel ends the start without running the updater or writing
    // an offer.
    EXPECT_EQ(DependencyCheck(probe(true, std::nullopt), settings, answer(false),
                              [this] { ++updaterRuns; }),
              TDependencyResult::EndCancelled);
    EXPECT_EQ(updaterRuns, 0);
    EXPECT_EQ(settings.ReadSetting("updatever"), "");
}

TEST_F(DependencyCheckTest, AMissingRichTextLibraryIsOfferedFirst) {
    // The rich text library is asked about first even though controls 9.0 would pass, and only
    // that prompt appears.
    EXPECT_EQ(
        DependencyCheck(probe(false, TFileVersion{9, 0, 0, 0}), settings, answer(true), nullptr),
        TDependencyResult::EndAfterUpdate);
    EXPECT_EQ(asked, QStringList{Res::S65251});
    EXPECT_EQ(settings.ReadSetting("updatever"), "2.0");
    EXPECT_EQ(settings.ReadSetting("updatedesc"), "Richedit 2.0 Control");
    EXPECT_EQ(settings.ReadSetting("updatesize"), "302kb");
}

} // namespace
