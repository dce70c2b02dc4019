#pragma once
// The main window. For now: creates the settings object, runs the dependency check, creates
// the chat window, listens to console commands and can be brought forward by a later start.

#include "startupchecks.h"
#include "trace.h"

#include <QMainWindow>
#include <memory>

class TRegistry;
class TSettingsStore;
class Tchat_form;

class Tqzmp3_form : public QMainWindow, public ICommandListener {
    Q_OBJECT
public:
    struct TOptions {
        QString RegistryFile; // the settings store's file
        TPrompt Prompt;
        TDependencyProbe Dependencies;
    };

    explicit Tqzmp3_form(TOptions options, QWidget* owner = nullptr);
    ~Tqzmp3_form() override;

    // The creation handler. Throws EProcessExit when the dependency check ends the process.
    void FormCreate();

    // Shows the window, also from the tray or minimised, and puts it on top, keeping its place.
    void BringToFront();

    void ConsoleCommand(const QStringList& words) override;

    TSettingsStore* Settings() const { return FSettings.get(); }
    Tchat_form* ChatForm() const { return FChat.get(); }

signals:
    // The window was closed: the message loop ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TOptions FOptions;
    std::unique_ptr<TRegistry> FRegistry;
    std::unique_ptr<TSettingsStore> FSettings;
    std::unique_ptr<Tchat_form> FChat;
    bool FShownOnce = false;
};
