#pragma once
// The updater window: shows the offer the message of the day pushed, pings its mirrors one at
// a time, downloads the chosen file over HTTP or FTP (resumable) into a partial file of its own
// in the user's download folder with progress, keeps it under a free name only when its
// SHA-256 is the offer's, and opens it with the desktop's handler once the user agrees. It
// never runs a download itself.

#include "core/prompt.h"
#include "net/HttpProt.h"
#include "net/WSockets.h"
#include "net/ftpcli.h"
#include "service/downloadtarget.h"
#include "service/updateoffer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TSettingsStore;

class Tupdate_form : public QDialog {
    Q_OBJECT
public:
    // Without settings the window says that no update is on offer.
    explicit Tupdate_form(TSettingsStore* settings = nullptr, TPrompt prompt = {},
                          QWidget* owner = nullptr);
    ~Tupdate_form() override;

    // Reads the offer and starts pinging the mirrors (done 50 ms after the window shows).
    void LoadOffer();
    void DownloadClick();
    void CancelClick();
    bool Downloading() const;

    // Where downloads go: the user's download folder unless set.
    QString DownloadFolder;
    // Opens a verified download; the desktop's handler when not set.
    std::function<bool(const QString& file)> Opener;
    // Raised when a download ended: the file kept (empty when none) and why not.
    std::function<void(const QString& file, const QString& problem)> OnDownloadEnded;
    // The Configure button: the settings dialog, so that proxies can be changed before a
    // download. The button is enabled while it is set.
    void SetConfigure(std::function<void()> configure);

    TUpdateOffer Offer;
    // Whether the offer may be downloaded (signed by a trusted key), and the file it names.
    const TOfferTrust& Trust() const { return FTrust; }
    QLabel *version_text = nullptr, *desc_text = nullptr, *size_text = nullptr;
    QPushButton *download_butt = nullptr, *cancel_butt = nullptr, *configure_butt = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* progress_text = nullptr;
    QTreeWidget* MirrorList = nullptr;
    QPlainTextEdit* TransferLog = nullptr;
    QLabel* direct_link = nullptr;
    THttpCli HttpCli;
    TFtpCli FtpCli;
    TPinger Pinger;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PingNext();
    void StartHttp(const TMirror& mirror);
    void StartFtp(const TMirror& mirror);
    void Progress();
    void SetProgressText(const QString& text);
    void Log(const QString& line);
    void Finished(const QString& problem);
    bool Ask(const QString& text, TPromptKind kind = TPromptKind::Information);
    void Tell(const QString& text, TPromptKind kind = TPromptKind::Information);

    TSettingsStore* FSettings;
    TPrompt FPrompt;
    bool FLoaded = false;
    int FPingRow = 0;
    TDownloadTarget FTarget; // the download in progress or the last one
    TOfferTrust FTrust;
    std::unique_ptr<QFile> FFile;
    int64_t FExpected = 0, FReceived = 0;
    QElapsedTimer FStarted, FLastText;
    bool FCancelled = false;
    bool FDownloading = false;  // from the Download button to the download's end
    bool FDocumentSeen = false; // the HTTP answer's body began
};
