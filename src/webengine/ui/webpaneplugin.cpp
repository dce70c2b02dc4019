#include "webpaneplugin.h"

#include "core/trace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

namespace {

// The plugin's one entry point: a new control for `owner`, owned by the caller.
using TCreateControl = TWebControl* (*)(QWidget* owner);
const char* const CreateControlSymbol = "SonavireCreateWebControl";

// Stands in for the control when the engine did not load: it says so, and loads nothing.
class TUnavailableControl : public TWebControl {
public:
    TUnavailableControl(const QString& error, QWidget* owner) : TWebControl(owner) {
        auto* text = new QLabel(
            "This page cannot be shown: the web engine could not be loaded.\n" + error, this);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        (new QVBoxLayout(this))->addWidget(text);
    }
    void Navigate(const QString& address) override {
        FAddress = address;
        if (OnNavigateComplete)
            OnNavigateComplete(); // nothing to wait for
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    QString Address() const override { return FAddress; }
    void ShowOwnMenu(const QPoint&) override {}

private:
    QString FAddress;
};

} // namespace

QString WebPanePlugin() {
    // Asked before the application object exists: the program's own file says where it is.
    const QString file = QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).path() +
                         "/libsonavire-webpanes.so";
    return QFileInfo::exists(file) ? file : QString();
}

void PrepareWebEngine() {
    // The engine, loaded late, wants the application's shared OpenGL context to exist. Pages
    // of text need no GPU and the rest of the program draws no OpenGL, so the context is made
    // without a GL driver behind it (loading one costs some 50 MiB at every start) and the
    // panes draw in software.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qgetenv("QT_XCB_GL_INTEGRATION").isEmpty())
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "software");
    // That the driverless context has no platform context behind it is expected: not worth a
    // line on the terminal at every start.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.startsWith("QXcbIntegration: Cannot create platform OpenGL context"))
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        });
    const bool sandboxOff = !qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty() ||
                            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
    if (geteuid() == 0 && !sandboxOff)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

TWebControlFactory PluginWebControls(const QString& file) {
    struct TPlugin {
        QString File;
        bool Tried = false;
        TCreateControl Create = nullptr;
        QString Error;
    };
    auto plugin = std::make_shared<TPlugin>();
    plugin->File = file;
    return [plugin](QWidget* owner) -> std::unique_ptr<TWebControl> {
        if (!plugin->Tried) {
            plugin->Tried = true;
            QLibrary library(plugin->File);
            // The engine stays loaded for the rest of the run: its threads outlive any pane.
            library.setLoadHints(QLibrary::PreventUnloadHint);
            plugin->Create = reinterpret_cast<TCreateControl>(library.resolve(CreateControlSymbol));
            if (!plugin->Create) {
                plugin->Error = library.errorString();
                Trace("The web panes' plugin did not load: " + plugin->Error);
            }
        }
        if (!plugin->Create)
            return std::make_unique<TUnavailableControl>(plugin->Error, owner);
        return std::unique_ptr<TWebControl>(plugin->Create(owner));
    };
}
