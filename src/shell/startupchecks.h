#pragma once
// The start-up checks: free resources, four-part file versions, and the library dependency
// check with its download offer. Non-visual: questions go through a prompt callback.

#include "core/prompt.h"
#include "platform/resources.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TSettingsStore;

// What to tell the user when a folder the program keeps its settings or data in cannot be
// written (each tried by making a file in it); empty when every one can.
QString UnwritableFoldersText(const QStringList& folders);

// True when the first argument is exactly the debug-console switch.
bool IsConsoleSwitch(const QStringList& arguments);

// Four 16-bit parts: major, minor, release, build.
using TFileVersion = std::array<uint16_t, 4>;

// True exactly when the file's version is greater than the given one; false when equal or
// when the file has no version.
bool CheckFileVersion(const std::optional<TFileVersion>& fileVersion, uint16_t major,
                      uint16_t minor, uint16_t release, uint16_t build);

QString ResourceWarningText(const TResourceFigures& r);
// The running program's check: an information box when resources are low.
void ResourceWarning(const IResourceProbe& probe, const TPrompt& prompt);
// The start-up check: false when the user chose Cancel in the low-resources box.
bool StartupResourceTest(const IResourceProbe& probe, const TPrompt& prompt);

// What the dependency check needs to know about the libraries in use.
struct TDependencyProbe {
    std::function<bool()> RichTextAvailable;
    std::function<std::optional<TFileVersion>()> ControlsVersion;
    TFileVersion ControlsRequired; // the version must be strictly greater
};
// The probe for the Qt runtime this program was built against. A loaded library reports
// its build part as 1, so the runtime the program was built with passes.
TDependencyProbe QtRuntimeProbe();
std::optional<TFileVersion> ParseVersion(const QString& dotted, uint16_t build);

enum class TDependencyResult { Passed, EndAfterUpdate, EndCancelled };
// Runs the check; on a failed check offers the download, writes the update offer into the
// settings and runs `openUpdater` (modal) after OK. The caller ends the process with 0 after
// EndAfterUpdate and 1 after EndCancelled.
TDependencyResult DependencyCheck(const TDependencyProbe& probe, TSettingsStore& settings,
                                  const TPrompt& prompt, const std::function<void()>& openUpdater);
