/*
 * Provides the start-up checks, independent of any window. Resource checks read a probe and ask
 * through the prompt callback. Version checks compare four 16-bit parts in order. DependencyCheck
 * tests rich text first, then the controls version, and on failure OfferDownload writes a
 * one-mirror update offer into the settings and runs the updater. UnwritableFoldersText tests
 * folders by creating them and a temporary file in each.
 */
#include "startupchecks.h"

#include "core/strings.h"
#include "service/motd.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>
#include <QtGlobal>

bool IsConsoleSwitch(const QStringList& arguments) {
    // Only the first argument counts, compared exactly and case-sensitively; an empty list gives
    // false.
    return !arguments.isEmpty() && arguments.first() == QLatin1String("rivudEdaror!!!");
}

bool CheckFileVersion(const std::optional<TFileVersion>& fileVersion, uint16_t major,
                      uint16_t minor, uint16_t release, uint16_t build) {
    if (!fileVersion)
        return false;
    const TFileVersion wanted{major, minor, release, build};
    for (size_t i = 0; i < 4; ++i)
        if ((*fileVersion)[i] != wanted[i])
            return (*fileVersion)[i] > wanted[i];
    return false;
}

QString ResourceWarningText(const TResourceFigures& r) {
    // The three figures fill the text's placeholders in the order System, User, GDI.
    return Res::S65250.arg(r.System).arg(r.User).arg(r.GDI);
}

void ResourceWarning(const IResourceProbe& probe, const TPrompt& prompt) {
    const TResourceFigures r = probe.GetSystemResources();
    if (ResourcesLow(r))
        prompt(ResourceWarningText(r), Res::ApplicationTitle, TPromptKind::Information,
               TPromptButtons::Ok);
}

bool StartupResourceTest(const IResourceProbe& probe, const TPrompt& prompt) {
    const TResourceFigures r = probe.GetSystemResources();
    if (!ResourcesLow(r))
        return true;
    // The prompt's answer is returned, so OK lets start-up continue and Cancel stops it.
    return prompt(ResourceWarningText(r), Res::WarningCaption, TPromptKind::Warning,
                  TPromptButtons::OkCancel);
}

std::optional<TFileVersion> ParseVersion(const QString& dotted, uint16_t build) {
    const QStringList parts = dotted.split('.');
    // Fewer than three dotted parts gives no version, and parts beyond the third are ignored:
    // "6.5" fails, while "6.5.2" with build 1 gives {6,5,2,1}.
    if (parts.size() < 3)
        return std::nullopt;
    TFileVersion v{0, 0, 0, build};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint part = parts[i].toUInt(&ok);
        // A non-number such as "x", or a value such as 70000 that does not fit in 16 bits, makes
        // the whole version invalid.
        if (!ok || part > 0xFFFF)
            return std::nullopt;
        v[i] = static_cast<uint16_t>(part);
    }
    return v;
}

TDependencyProbe QtRuntimeProbe() {
    return {
        [] { return true; }, // rich text is part of the Gui library we are linked with
        [] { return ParseVersion(QString::fromLatin1(qVersion()), 1); },
        {QT_VERSION_MAJOR, QT_VERSION_MINOR, QT_VERSION_PATCH, 0},
    };
}

namespace {

TDependencyResult OfferDownload(TSettingsStore& settings, const TPrompt& prompt,
                                const std::function<void()>& openUpdater, const QString& text,
                                const QString& version, const QString& description,
                                const QString& path, const QString& size) {
    // On Cancel nothing is written to the settings.
    if (!prompt(text, Res::ApplicationTitle, TPromptKind::Error, TPromptButtons::OkCancel))
        return TDependencyResult::EndCancelled;
    // The path's leading slash is dropped before it is appended, so "/download/richedup.exe" adds
    // "download/richedup.exe" to the website constant.
    const QString url = settings.Const.website + path.mid(1);
    // The offer replaces any other whole: no digest or signature of a pushed one stays.
    settings.WriteSettings({{"updatever", version},
                            {"updatedesc", description},
                            {"updateurl", url},
                            {"updatesize", size},
                            {"dlcount", "1"},
                            {"dl1", url},
                            {"dl1desc", QUrl(settings.Const.website).host()}},
                           UpdateOfferValueNames());
    // With no updater given, the result is still EndAfterUpdate.
    if (openUpdater)
        openUpdater();
    return TDependencyResult::EndAfterUpdate;
}

} // namespace

TDependencyResult DependencyCheck(const TDependencyProbe& probe, TSettingsStore& settings,
                                  const TPrompt& prompt, const std::function<void()>& openUpdater) {
    // A missing rich-text control ends the check here; the controls version is read only after
    // this passes.
    if (!probe.RichTextAvailable())
        return OfferDownload(settings, prompt, openUpdater, Res::S65251, "2.0",
                             "Richedit 2.0 Control", "/download/richedup.exe", "302kb");
    const TFileVersion& r = probe.ControlsRequired;
    if (CheckFileVersion(probe.ControlsVersion(), r[0], r[1], r[2], r[3]))
        return TDependencyResult::Passed;
    return OfferDownload(settings, prompt, openUpdater, Res::S65252, "4.70", "MS Common Controls",
                         "/download/40comupd.exe", "500kb");
}

QString UnwritableFoldersText(const QStringList& folders) {
    QStringList problems;
    for (const QString& folder : folders) {
        QString why;
        // mkpath also succeeds for a folder that already exists; only a folder that cannot be
        // created fails here.
        if (!QDir().mkpath(folder)) {
            why = "it cannot be made";
        } else {
            // The test file is removed when the QTemporaryFile goes out of scope, so a successful
            // test leaves nothing behind.
            QTemporaryFile probe(QDir(folder).filePath(".write-test-XXXXXX"));
            if (!probe.open())
                why = probe.errorString();
        }
        if (!why.isEmpty())
            problems << folder + " (" + why + ")";
    }
    // Every folder passed, so the result is empty and the caller has nothing to show.
    if (problems.isEmpty())
        return {};
    return "Sonavire cannot write to " + problems.join(", ") +
           ".\r\nYour settings and favourites are used as they were read, but changes made now "
           "are lost when the program closes. Check the folder's permissions and free space.";
}
