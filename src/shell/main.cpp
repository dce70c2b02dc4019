// Entry point: resource test, single instance, console switch, window creation, message loop.

#include "WinCons.h"
#include "application.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/singleinstance.h"
#include "prompt.h"
#include "qzmp3_main.h"
#include "startup.h"
#include "strings.h"

#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    const TPrompt prompt = DefaultPrompt();

    // Cancel in the low-resources box ends the program with 0 before anything else is created.
    if (!StartupResourceTest(TPlatformResourceProbe(), prompt))
        return 0;

    TSingleInstance instance(Paths::InstanceSocket());
    // Another instance already holds the socket: it received "show" (see OnMessage below), and
    // this one exits.
    if (instance.Claim("show") == TSingleInstance::TClaim::Forwarded)
        return 0;

    TStartup startup(Paths::RegistryFile(), prompt, QtRuntimeProbe());
    // Exceptions the application catches during window creation go to the start-up handler; this
    // is cleared once creation is done.
    app.OnException = [&startup](const QString& message) {
        startup.HandleStartupException(message);
    };
    QApplication::setApplicationName(Res::ApplicationTitle);
    QApplication::setApplicationDisplayName(Res::ApplicationTitle);

    std::unique_ptr<TWinConsole> console;
    if (IsConsoleSwitch(QApplication::arguments().mid(1)))
        console = std::make_unique<TWinConsole>("GenOut", "ErrOut", "PerfOut");

    try {
        startup.CreateWindows();
    } catch (const EProcessExit& e) {
        // The dependency check ends the process this way, with 0 after an update and 1 after a
        // cancel.
        return e.Code();
    }
    app.OnException = nullptr;

    instance.OnMessage = [&startup](const QByteArray& line) {
        if (line == "show" && startup.MainForm)
            startup.MainForm->BringToFront();
    };

    if (!startup.MainForm)
        return 1;
    // The message loop ends when the main form emits Closed, not when the last visible window
    // closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(startup.MainForm.get(), &Tqzmp3_form::Closed, &app, &QApplication::quit);
    startup.MainForm->show();
    const int code = app.exec();
    return code;
}
