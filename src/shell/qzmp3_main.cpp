/*
 * Implements the main window's start-up. FormCreate makes the registry and settings object if it
 * has none and registers them as the global settings object. It then runs the dependency check,
 * turning its end results into EProcessExit. Only when the check passes does it create the chat
 * window and register with the debug console. The first show also runs the low-resources warning.
 */
#include "qzmp3_main.h"

#include "WinCons.h"
#include "chat/chat_main.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "service/update_main.h"
#include "settings/settingsstore.h"
#include "strings.h"

#include <QLabel>

Tqzmp3_form::Tqzmp3_form(TOptions options, QWidget* owner)
    : QMainWindow(owner), FOptions(std::move(options)) {
    setObjectName("qzmp3_form");
    setWindowTitle(Res::ApplicationTitle);
    resize(640, 480);
}

Tqzmp3_form::~Tqzmp3_form() {
    // Clears the global only while it still points at this form's settings, so one set by other
    // code stays.
    if (SettingsObject() == FSettings.get())
        SetSettingsObject(nullptr);
}

void Tqzmp3_form::FormCreate() {
    if (!FSettings) {
        FRegistry = std::make_unique<TRegistry>(FOptions.RegistryFile);
        FSettings = std::make_unique<TSettingsStore>(*FRegistry);
        SetSettingsObject(FSettings.get());
    }
    const auto openUpdater = [this] {
        Tupdate_form updater(this);
        updater.exec();
    };
    // Throwing here leaves FormCreate before the chat window and console listener are set up.
    switch (DependencyCheck(FOptions.Dependencies, *FSettings, FOptions.Prompt, openUpdater)) {
    case TDependencyResult::Passed:
        break;
    case TDependencyResult::EndAfterUpdate:
        throw EProcessExit(0);
    case TDependencyResult::EndCancelled:
        throw EProcessExit(1);
    }
    if (!FChat)
        FChat = std::make_unique<Tchat_form>();
    setCentralWidget(new QLabel("Sonavire", this));
    // Only a TWinConsole sink takes listeners; with no console or another kind this is skipped.
    if (auto* console = dynamic_cast<TWinConsole*>(ConsoleSink()))
        console->RegisterListener(this);
    Trace("Main window created");
}

void Tqzmp3_form::BringToFront() {
    // Only the minimised flag is cleared, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Tqzmp3_form::ConsoleCommand(const QStringList& words) {
    Trace("Command: " + words.join(' '));
}

void Tqzmp3_form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The resource warning appears on the first show only, not after each restore from hiding.
    if (FShownOnce)
        return;
    FShownOnce = true;
    ResourceWarning(TPlatformResourceProbe(), FOptions.Prompt);
}

void Tqzmp3_form::closeEvent(QCloseEvent* event) {
    // The base handler runs first; Closed is emitted even if the event was ignored.
    QMainWindow::closeEvent(event);
    emit Closed();
}
