/*
 * Offers a signed update for download and fetches it from a chosen mirror. On first show LoadOffer
 * reads the offer from the settings, fills the labels, the direct link and the mirror list, checks
 * the offer's trust and pings the mirrors one after another. DownloadClick checks the selection,
 * the trust and the mirror's file name, prepares FTarget and starts an HTTP or FTP transfer whose
 * callbacks write the file and update the progress. Every outcome ends in Finished, which acts
 * once per download (guarded by FDownloading), keeps the file only when no problem was given and
 * Keep accepts its SHA-256, and otherwise discards it. CancelClick and the size check in Progress
 * stop both clients and end through Finished too.
 */
#include "update_main.h"

#include "core/ui/prompt.h"
#include "core/ui/urlopen.h"
#include "settings/settingsstore.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The address the HTTP downloads name as their referrer, and the FTP password of mirrors that
// give none.
const char* const DownloadReferrer = "http://127.0.0.1:8740/download.html";
const char* const AnonymousFtpPassword = "updates@sonavire.invalid";

// The prefix shown before the URL on the progress line; httpReady gives an empty string, and
// OnStateChange handles that state itself.
QString StateText(THttpState state) {
    switch (state) {
    case httpNotConnected:
    case httpDnsLookup:
        return QStringLiteral("DNS ");
    case httpConnecting:
        return QStringLiteral("CONNECTING ");
    case httpConnected:
    case httpWaitingHeader:
        return QStringLiteral("HEADER ");
    case httpWaitingBody:
        return QStringLiteral("WAIT BODY ");
    case httpAborting:
        return QStringLiteral("ABORTING ");
    case httpReady:
        break;
    }
    return {};
}

} // namespace

Tupdate_form::Tupdate_form(TSettingsStore* settings, TPrompt prompt, QWidget* owner)
    : QDialog(owner), FSettings(settings), FPrompt(prompt ? std::move(prompt) : DefaultPrompt()) {
    setWindowTitle("Velmora Industries Updater 1.0");
    resize(446, 352);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* info = new QGroupBox("Update Information", this);
    auto* grid = new QGridLayout(info);
    version_text = new QLabel(info);
    desc_text = new QLabel(info);
    desc_text->setWordWrap(true);
    size_text = new QLabel(info);
    grid->addWidget(new QLabel("Version:", info), 0, 0);
    grid->addWidget(version_text, 0, 1);
    grid->addWidget(new QLabel("Description:", info), 1, 0, Qt::AlignTop);
    grid->addWidget(desc_text, 1, 1);
    grid->addWidget(new QLabel("Size:", info), 2, 0);
    grid->addWidget(size_text, 2, 1);
    grid->setColumnStretch(1, 1);
    top->addWidget(info, 1);
    auto* buttons = new QVBoxLayout;
    download_butt = new QPushButton("Download", this);
    download_butt->setDefault(true);
    cancel_butt = new QPushButton("Cancel", this);
    configure_butt = new QPushButton("Configure", this);
    configure_butt->setToolTip("Configure proxy/firewall settings");
    configure_butt->setEnabled(false); // until SetConfigure gives it the settings dialog
    buttons->addWidget(download_butt);
    buttons->addWidget(cancel_butt);
    buttons->addWidget(configure_butt);
    buttons->addStretch();
    top->addLayout(buttons);
    layout->addLayout(top);

    auto* progress = new QGroupBox("Progress", this);
    auto* progressLayout = new QVBoxLayout(progress);
    ProgressBar = new QProgressBar(progress);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    progress_text = new QLabel(progress);
    progressLayout->addWidget(ProgressBar);
    progressLayout->addWidget(progress_text);
    layout->addWidget(progress);

    layout->addWidget(
        new QLabel("       Select a Download Location Below and Click Download to Start", this));
    MirrorList = new QTreeWidget(this);
    MirrorList->setHeaderLabels({"Ping", "Type", "Name", "Address"});
    MirrorList->setRootIsDecorated(false);
    MirrorList->setColumnWidth(2, 200);
    layout->addWidget(MirrorList, 1);
    TransferLog = new QPlainTextEdit(this);
    TransferLog->setReadOnly(true);
    TransferLog->setMaximumBlockCount(2000);
    TransferLog->setFixedHeight(75);
    TransferLog->hide(); // shown when a download starts
    layout->addWidget(TransferLog);
    layout->addWidget(new QLabel(
        "If you are having trouble downloading this update, you can download it directly from:",
        this));
    direct_link = new QLabel(this);
    direct_link->setTextFormat(Qt::RichText);
    direct_link->setCursor(Qt::PointingHandCursor);
    connect(direct_link, &QLabel::linkActivated, this, [](const QString& url) { OpenURL(url); });
    layout->addWidget(direct_link);

    connect(download_butt, &QPushButton::clicked, this, &Tupdate_form::DownloadClick);
    connect(cancel_butt, &QPushButton::clicked, this, &Tupdate_form::CancelClick);
    connect(MirrorList, &QTreeWidget::itemDoubleClicked, this, &Tupdate_form::DownloadClick);

    // Each mirror is pinged 4 times, with a timeout of 2000.
    Pinger.NPings = 4;
    Pinger.Timeout = 2000;
    // The reply fills row FPingRow and ranks it in UserRole: over 500 is 3, over 250 is 2,
    // otherwise 1. For example 300 ranks 2, and a mirror with no reply (9999) ranks 3. The next
    // ping is queued with a zero-delay timer instead of a direct call, so it starts after this
    // callback returns.
    Pinger.OnReply = [this](TPinger* p) {
        if (QTreeWidgetItem* row = MirrorList->topLevelItem(FPingRow)) {
            // A mirror that answered in under a millisecond shows 0, not "no answer".
            const int ms = p->Replies > 0 ? p->AverageTime : 9999;
            row->setText(0, QString::number(ms));
            row->setData(0, Qt::UserRole, ms > 500 ? 3 : ms > 250 ? 2 : 1);
        }
        ++FPingRow;
        QTimer::singleShot(0, this, &Tupdate_form::PingNext);
    };

    HttpCli.OnStateChange = [this](THttpCli* h) {
        // Ready follows both a finished document and a failed connection; FDocumentSeen tells them
        // apart, because after a failed connection no document callback runs to report the
        // failure.
        if (h->State() == httpReady) {
            if (!FDownloading)
                return; // the outcome is on the progress line already
            SetProgressText("DONE");
            // Ended without a document: the connection failed.
            if (!FCancelled && !FDocumentSeen) {
                const QString why =
                    "Could not download from " + h->URL + ": " +
                    (h->ReasonText.isEmpty() ? QStringLiteral("no answer") : h->ReasonText);
                Tell(why, TPromptKind::Error);
                Finished(why);
            }
            return;
        }
        SetProgressText(StateText(h->State()) + h->URL);
    };
    HttpCli.OnHeaderData = [this](THttpCli* h) { Log(h->LastLine); };
    // FExpected comes from the last header line that contains "content-length"; a value that does
    // not parse gives 0, which turns off the size checks that need FExpected > 0.
    HttpCli.OnHeaderEnd = [this](THttpCli* h) {
        FExpected = 0;
        for (const QString& line : h->HeaderLines) {
            const QString lower = line.toLower();
            if (lower.contains("content-length"))
                FExpected = lower.section(u':', 1).trimmed().toLongLong();
        }
    };
    HttpCli.OnDocBegin = [this](THttpCli* h) {
        SetProgressText("DATA");
        // Set before the status test, so an error page also counts as a document and its outcome
        // is left to OnDocEnd.
        FDocumentSeen = true;
        if (h->StatusCode < 200 || h->StatusCode >= 300)
            return; // an error page is not written anywhere
        if (FTarget.HasPartial())
            Log("! HTTP mirrors do not resume: the earlier partial download starts again");
        QString error;
        // The file is opened only for a 2xx reply. On failure Finished runs before Abort, so any
        // later Finished call from the callbacks returns at once.
        FFile = FTarget.Open(false, &error);
        if (!FFile) {
            Finished(error);
            Tell(error, TPromptKind::Error);
            h->Abort();
            return;
        }
        // The body is written straight into the target file.
        h->ReceiveStream = FFile.get();
    };
    HttpCli.OnDocData = [this](THttpCli*, const char*, int count) {
        // Each chunk adds to the total, and Progress may stop the download once the total passes
        // FExpected.
        FReceived += count;
        Progress();
    };
    HttpCli.OnDocEnd = [this](THttpCli* h) {
        h->ReceiveStream = nullptr;
        // The write error is read before close; the checks then run in order: cancelled, bad
        // status, write failure, nothing received, short of Content-Length. With FExpected 1000
        // and FReceived 800 the download counts as cut; only when every check passes does Finished
        // get an empty problem and keep the file.
        const bool written = FFile && FFile->error() == QFileDevice::NoError;
        if (FFile)
            FFile->close();
        FFile.reset();
        if (FCancelled) {
            Finished(QStringLiteral("cancelled"));
        } else if (h->StatusCode < 200 || h->StatusCode >= 300) {
            const QString reason =
                h->ReasonText.isEmpty() ? "HTTP " + QString::number(h->StatusCode) : h->ReasonText;
            Tell(reason, TPromptKind::Error);
            Finished("The server answered " + QString::number(h->StatusCode) + " " + reason +
                     ": nothing was kept.");
        } else if (!written) {
            Finished(QStringLiteral("The local file could not be written: nothing was kept."));
        } else if (FReceived == 0) {
            Finished(QStringLiteral("Nothing was received."));
        } else if (FExpected > 0 && FReceived < FExpected) {
            Finished(QString("The download was cut at %1 of %2 bytes: nothing was kept.")
                         .arg(FReceived)
                         .arg(FExpected));
        } else {
            Finished({});
        }
    };

    FtpCli.OnDisplay = [this](TFtpCli*, const QString& line) { Log(line); };
    // FTP sockets get the SOCKS proxy, but only when there are settings.
    FtpCli.PrepareSocket = [this](TWSocket& socket) {
        if (FSettings)
            FSettings->SetSocksProxy(socket);
    };
    // FTP reports a running total, so the count replaces FReceived instead of adding to it.
    FtpCli.OnProgress = [this](TFtpCli*, qint64 count, bool&) {
        FReceived = count;
        Progress();
    };
    FtpCli.OnRequestDone = [this](TFtpCli* ftp, TFtpRequest request, int error) {
        // Only a fetch or a resume ends a download; the other requests, such as the logout started
        // below, are ignored here.
        if (request != TFtpRequest::Fetch && request != TFtpRequest::Resume)
            return;
        if (error) {
            if (!FCancelled)
                Tell("FTP Error: " + ftp->ErrorMessage, TPromptKind::Error);
            ftp->AbortAll();
            Finished(FCancelled ? QStringLiteral("cancelled")
                                : "FTP Error: " + ftp->ErrorMessage + ": nothing was kept.");
            return;
        }
        ftp->LogoutAsync();
        Finished({});
    };
}

Tupdate_form::~Tupdate_form() {
    // The handlers that call back into the dialog are cleared before the aborts, so an abort that
    // reports at once cannot reach them.
    Pinger.OnReply = nullptr;
    HttpCli.OnStateChange = nullptr;
    HttpCli.Abort();
    FtpCli.OnRequestDone = nullptr;
    FtpCli.AbortAll();
}

void Tupdate_form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // LoadOffer runs once, after this event returns; it also checks FLoaded itself.
    if (!FLoaded)
        QTimer::singleShot(50, this, &Tupdate_form::LoadOffer);
}

void Tupdate_form::closeEvent(QCloseEvent* event) {
    if (Downloading()) {
        CancelClick();
        // CancelClick ends the download through Finished; if a download is somehow still running,
        // the close is refused.
        if (Downloading()) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

void Tupdate_form::LoadOffer() {
    if (FLoaded)
        return;
    FLoaded = true;
    // Without settings the offer stays empty: the version shows "(none on offer)", no mirrors are
    // listed and trust is checked against no keys.
    if (FSettings)
        Offer =
            ReadUpdateOffer([this](const QString& name) { return FSettings->ReadSetting(name); });
    version_text->setText(Offer.Version.isEmpty() ? QStringLiteral("(none on offer)")
                                                  : Offer.Version);
    desc_text->setText(Offer.Description);
    size_text->setText(Offer.Size);
    if (!Offer.DirectURL.isEmpty())
        direct_link->setText("<a href=\"" + Offer.DirectURL.toHtmlEscaped() + "\">" +
                             Offer.DirectURL.toHtmlEscaped() + "</a>");
    // Rows are added in mirror order, so a row index is a mirror index, which PingNext and
    // DownloadClick rely on; UserRole 0 marks a mirror not yet pinged.
    for (const TMirror& m : Offer.Mirrors) {
        auto* row = new QTreeWidgetItem(MirrorList, {QStringLiteral("???"), m.Location.Protocol,
                                                     m.Description, m.Location.Address});
        row->setData(0, Qt::UserRole, 0);
    }
    // Without a digest, or without the signature of a key we trust, nothing is downloaded:
    // the direct address stays.
    FTrust = CheckOfferTrust(Offer, FSettings ? FSettings->TrustedUpdateKeys() : QStringList());
    // DownloadClick checks FTrust again, because a double click on a mirror reaches it without the
    // disabled button.
    if (!FTrust.Trusted) {
        download_butt->setEnabled(false);
        SetProgressText(FTrust.Problem);
    }
    if (MirrorList->topLevelItemCount() > 0)
        MirrorList->setCurrentItem(MirrorList->topLevelItem(0));
    FPingRow = 0;
    PingNext();
}

void Tupdate_form::PingNext() {
    // Pinging stops after the last mirror; with an empty list nothing is pinged.
    if (FPingRow >= int(Offer.Mirrors.size()))
        return;
    Pinger.Host = Offer.Mirrors[size_t(FPingRow)].Location.Host;
    Pinger.Start();
}

bool Tupdate_form::Downloading() const {
    return FDownloading;
}

bool Tupdate_form::Ask(const QString& text, TPromptKind kind) {
    return FPrompt(text, "Sonavire Update", kind, TPromptButtons::YesNo);
}

void Tupdate_form::Tell(const QString& text, TPromptKind kind) {
    FPrompt(text, kind == TPromptKind::Error ? "Error" : "Sonavire Update", kind,
            TPromptButtons::Ok);
}

void Tupdate_form::DownloadClick() {
    // A second click during a download offers to cancel it and never starts another one.
    if (Downloading()) {
        if (Ask("A download is in progress, do you wish to cancel it?"))
            CancelClick();
        return;
    }
    // With no current item the index is -1, which is treated as no selection.
    const int row = MirrorList->indexOfTopLevelItem(MirrorList->currentItem());
    if (row < 0 || row >= int(Offer.Mirrors.size())) {
        Tell("You must select a download location", TPromptKind::Error);
        return;
    }
    if (!FTrust.Trusted)
        return;
    const TMirror& mirror = Offer.Mirrors[size_t(row)];
    // Trust covers only the signed file name, so a mirror serving any other name is refused before
    // anything is fetched.
    if (MirrorFileName(mirror.Location) != FTrust.SignedFile) {
        const QString why = "This mirror serves " + MirrorFileName(mirror.Location) +
                            ", not the signed " + FTrust.SignedFile + ": choose another.";
        SetProgressText(why);
        Tell(why, TPromptKind::Error);
        return;
    }
    const QString folder = DownloadFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                               : DownloadFolder;
    // Counters and flags are reset before the transfer starts; FStarted times the rate text and
    // FLastText limits how often it is refreshed.
    FTarget = TDownloadTarget(folder, DownloadFileName(mirror.Location.Path));
    FReceived = FExpected = 0;
    FCancelled = false;
    FDocumentSeen = false;
    FDownloading = true;
    FStarted.start();
    FLastText.start();
    ProgressBar->setValue(0);
    TransferLog->show();
    // The protocol is compared case-insensitively, and anything other than FTP goes over HTTP.
    if (mirror.Location.Protocol.toUpper() == QLatin1String("FTP"))
        StartFtp(mirror);
    else
        StartHttp(mirror);
}

void Tupdate_form::StartHttp(const TMirror& mirror) {
    try {
        if (FSettings)
            FSettings->SetHttpProxy(HttpCli);
        HttpCli.URL = mirror.Location.Address;
        HttpCli.Reference = DownloadReferrer;
        // Nothing is written until OnDocBegin opens the file for a 2xx reply.
        HttpCli.ReceiveStream = nullptr;
        HttpCli.GetAsync();
    } catch (const EError& e) {
        Tell(e.Message(), TPromptKind::Error);
        // Proxy setup or GetAsync threw, so Finished ends the download that DownloadClick marked
        // as started.
        Finished("Could not download from " + mirror.Location.Address + ": " + e.Message());
    }
}

void Tupdate_form::StartFtp(const TMirror& mirror) {
    const TDLInfo& where = mirror.Location;
    if (FtpCli.Busy())
        FtpCli.AbortAll(); // the last download's logout
    FtpCli.HostName = where.Host;
    // An empty port means the FTP default, 21.
    FtpCli.Port = where.Port.isEmpty() ? QStringLiteral("21") : where.Port;
    // The path is split at its last slash: "/pub/up/a.exe" gives the folder "/pub/up/" and the
    // file "a.exe"; a path with no slash gives the folder "/" and the whole path as the file.
    const qsizetype slash = where.Path.lastIndexOf(u'/');
    FtpCli.HostDirName = slash >= 0 ? where.Path.left(slash + 1) : QStringLiteral("/");
    FtpCli.HostFileName = where.Path.mid(slash + 1);
    // FTP writes straight into the partial file, which Finished later keeps or discards.
    FtpCli.LocalFileName = FTarget.PartialPath();
    FtpCli.UserName = where.User.isEmpty() ? QStringLiteral("anonymous") : where.User;
    // The anonymous password is used only when both user and password are empty; a user given
    // without a password gets an empty password.
    FtpCli.PassWord = where.User.isEmpty() && where.Password.isEmpty()
                          ? QString::fromLatin1(AnonymousFtpPassword)
                          : where.Password;
    FtpCli.Binary = true;
    if (!FtpCli.OpenLogin()) {
        Tell("Unable to connect to FTP server, please try another site");
        Finished("Unable to connect to the FTP server: " + FtpCli.ErrorMessage);
        return;
    }
    // These steps run one after another and stop at the first failure; ErrorMessage is read before
    // Logout, so the message reported is the failing step's.
    if (!FtpCli.ChangeDir() || !FtpCli.SetType() || !FtpCli.QuerySize()) {
        Tell("FTP Error, please try another site");
        const QString why = FtpCli.ErrorMessage;
        FtpCli.Logout();
        Finished("FTP Error: " + why);
        return;
    }
    // The server's size becomes FExpected, so the percentage and the oversize check also work for
    // FTP.
    FExpected = FtpCli.SizeResult;
    // Only a partial file of an earlier download of ours is resumed, never a finished file.
    if (FTarget.HasPartial() &&
        Ask("The following file already exists, would you like to attempt to resume the "
            "download? \r\n" +
            FTarget.PartialPath())) {
        FtpCli.ResumeAsync();
        return;
    }
    QString error;
    // Without a resume, a new partial file is made; if that fails the session is logged out and
    // the download ends.
    if (!FTarget.MakeNew(&error)) {
        Tell(error, TPromptKind::Error);
        FtpCli.Logout();
        Finished(error);
        return;
    }
    FtpCli.FetchAsync();
}

void Tupdate_form::CancelClick() {
    if (Downloading()) {
        // Set first, so the callbacks the aborts set off report "cancelled" instead of an error;
        // if one of them has already called Finished, the call below returns at once.
        FCancelled = true;
        FtpCli.AbortAll();
        // HTTP is aborted only when a transfer is running, and the file is released here.
        if (HttpCli.State() != httpReady) {
            HttpCli.Abort(); // a started body ends through its document end
            HttpCli.ReceiveStream = nullptr;
            FFile.reset();
        }
        Finished(QStringLiteral("cancelled"));
        return;
    }
    // With no download running, Cancel asks whether to close the updater.
    if (Ask("Are you sure you want to close the updater?"))
        close();
}

void Tupdate_form::Progress() {
    // The percentage is clamped to the bar's range of 0 to 100.
    ProgressBar->setValue(qBound(0, DownloadPercent(FReceived, FExpected), 100));
    // The rate text is refreshed at most once a second, and only once some data has come.
    if (FReceived > 0 && FLastText.elapsed() >= 1000) {
        SetProgressText(DownloadProgressText(FReceived, FExpected, FStarted.elapsed()));
        FLastText.restart();
    }
    // More than the announced size is not the offered file: stopped and deleted.
    if (FDownloading && FExpected > 0 && FReceived > FExpected) {
        FCancelled = true;
        Log("! More data than the announced size: stopped");
        FtpCli.AbortAll();
        if (HttpCli.State() != httpReady)
            HttpCli.Abort();
        HttpCli.ReceiveStream = nullptr;
        FFile.reset();
        Finished("deleted: the mirror sent more than the " + QString::number(FExpected) +
                 " bytes it announced");
    }
}

void Tupdate_form::SetProgressText(const QString& text) {
    progress_text->setText(text);
}

void Tupdate_form::Log(const QString& line) {
    TransferLog->appendPlainText(line);
}

void Tupdate_form::Finished(const QString& problem) {
    // Only the first call per download acts; later calls from other callbacks return here.
    if (!FDownloading)
        return;
    FDownloading = false;
    QString why = problem;
    std::optional<QString> kept;
    // An empty problem asks Keep to check the file against Offer.Sha256: it returns the kept path,
    // or nothing with the reason put in `why`. Any given problem discards the file.
    if (why.isEmpty())
        kept = FTarget.Keep(Offer.Sha256, &why);
    else
        FTarget.Discard();
    if (!kept) {
        SetProgressText(why);
        // Only a hash mismatch (a reason that names SHA-256) gets a prompt here.
        if (why.contains("SHA-256"))
            Tell("The downloaded file is not the offered one: " + why, TPromptKind::Error);
        if (OnDownloadEnded)
            OnDownloadEnded({}, why);
        return;
    }
    ProgressBar->setValue(100);
    SetProgressText("Downloaded and checked: " + *kept);
    if (OnDownloadEnded)
        OnDownloadEnded(*kept, {});
    if (Ask("The update was downloaded and checked:\r\n" + *kept +
            "\r\nOpen it now with the desktop's handler?")) {
        const bool opened =
            Opener ? Opener(*kept) : QDesktopServices::openUrl(QUrl::fromLocalFile(*kept));
        if (!opened) {
            SetProgressText("The desktop could not open " + *kept);
            Tell("The downloaded file could not be opened: " + *kept, TPromptKind::Error);
        }
    }
}

void Tupdate_form::SetConfigure(std::function<void()> configure) {
    // The earlier handler is removed so that repeated calls do not stack handlers; an empty
    // function leaves the button disabled.
    configure_butt->disconnect(this);
    configure_butt->setEnabled(bool(configure));
    if (configure)
        connect(configure_butt, &QPushButton::clicked, this, [configure] { configure(); });
}
