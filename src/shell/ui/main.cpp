// Entry point: resource test, single instance, console switch, window creation, message loop.

#include "WinCons.h"
#include "application.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/ui/prompt.h"
#include "platform/paths.h"
#include "platform/quitsignals.h"
#include "platform/resources.h"
#include "platform/singleinstance.h"
#include "qzmp3_main.h"
#include "startup.h"

#include <memory>

#include "webengine/ui/webpaneplugin.h"

int main(int argc, char** argv) {
    const QString webPanes = WebPanePlugin();
    if (!webPanes.isEmpty())
        PrepareWebEngine(); // only settings: the engine itself is loaded with the first pane
    TApplication app(argc, argv);
    const TPrompt prompt = DefaultPrompt();

    if (!StartupResourceTest(TPlatformResourceProbe(), prompt))
        return 0;

    // A launch link on the command line (the scheme handler's) goes to the running instance as
    // its macro; a plain start asks it to show itself.
    const QStringList args = QApplication::arguments().mid(1);
    const QString link =
        !args.isEmpty() && !IsConsoleSwitch(args) && args.first().contains("sonavire:")
            ? args.first()
            : QString();
    TSingleInstance instance(Paths::InstanceSocket());
    if (instance.Claim(link.isEmpty() ? QByteArray("show") : link.toUtf8()) ==
        TSingleInstance::TClaim::Forwarded)
        return 0;

    TStartup startup(Paths::RegistryFile(), prompt, QtRuntimeProbe());
    if (!webPanes.isEmpty())
        startup.WebControls = PluginWebControls(webPanes);
    app.OnException = [&startup](const QString& message) {
        startup.HandleStartupException(message);
    };
    QApplication::setApplicationName(Res::ApplicationTitle);
    QApplication::setApplicationDisplayName(Res::ApplicationTitle);

    if (IsConsoleSwitch(QApplication::arguments().mid(1)))
        startup.Console = std::make_unique<TWinConsole>("GenOut", "ErrOut", "PerfOut");

    try {
        startup.CreateWindows();
    } catch (const EProcessExit& e) {
        return e.Code();
    }
    app.OnException = nullptr;

    instance.OnMessage = [&startup](const QByteArray& line) { startup.InstanceLine(line); };
    if (!link.isEmpty() && startup.MainForm)
        startup.MainForm->HandleMacro(link);

    if (!startup.MainForm)
        return 1;
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(startup.MainForm.get(), &Tqzmp3_form::Closed, &app, &QApplication::quit);
    // Logout, a closed terminal or Ctrl+C: close as the user would, so everything is saved.
    TQuitSignals quitSignals;
    QObject::connect(&quitSignals, &TQuitSignals::QuitRequested, startup.MainForm.get(),
                     [&startup] { startup.MainForm->close(); });
    startup.MainForm->show();
    const int code = app.exec();
    return code;
}
