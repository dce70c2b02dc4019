#pragma once
// The news window: fetches the message of the day at start, shows its body (plain or rich
// text), writes the settings its header pushes, and sends the usage report at close.

#include "net/HttpProt.h"
#include "net/WSockets.h"

#include <QBuffer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QTextBrowser;
class TSettingsStore;

class Tmotd_form : public QWidget {
    Q_OBJECT
public:
    Tmotd_form(TSettingsStore& settings, QWidget* owner = nullptr);
    ~Tmotd_form() override;

    // Sends the request; a reply is handled when it comes, a failure changes nothing.
    void Request();
    // Handles a reply text as the service sent it.
    void HandleReply(const QByteArray& text);
    // Sends the usage report (run and visible minutes) to the time-report endpoint.
    void SendTimeReport();

    QTextBrowser* motd_text = nullptr;
    THttpCli Httpmotdcli;
    TUDPClient UDPmotdcli;
    QStringList Header; // the header lines of the last reply
    bool AutoShow = false;
    // Whether the window sits in the main window's tab area (it is shown as a tab page).
    bool Docked = true;

    // The main window's parts: make the news tab the active page; take the link records and
    // banner interval read again; ask about a new version.
    std::function<void()> OnBringToFront;
    std::function<void()> OnPushedValues;
    std::function<void()> OnUpdateOffer;
    // Opens a clicked link's redirect address; the desktop's handler when not set.
    std::function<bool(const QString&)> Opener;

private:
    TSettingsStore& FSettings;
    std::unique_ptr<QBuffer> FStream;
};
