/*
 * Builds and drives the window for one file transfer with a peer, in either direction, over a
 * TDccTransfer that it owns. The constructor lays out the controls, installs default dialogs
 * behind the replaceable callbacks, and wires the transfer's status, progress and failure events
 * to the window. StartSending or StartReceiving asks the user, starts the transfer and shows the
 * window. Progress events then refresh the speed, bar and time lines, and a done status turns
 * Cancel into Close. Closing before the transfer is done asks for confirmation and cancels it.
 */
#include "dcc_main.h"

#include "core/strings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Tdcc_form::Tdcc_form(const QString& peer, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), FPeer(peer),
      FTransfer(std::make_unique<TDccTransfer>()) {
    setWindowTitle("DCC Connection");
    auto* layout = new QVBoxLayout(this);
    filelabel = new QLabel("File: ", this);
    filelabel->setWordWrap(true);
    status = new QLabel(FTransfer->Status, this);
    layout->addWidget(filelabel);
    layout->addWidget(status);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("0%", this));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    bar->addWidget(ProgressBar1, 1);
    bar->addWidget(new QLabel("100%", this));
    layout->addLayout(bar);
    speed = new QLabel(this);
    time = new QLabel(this);
    layout->addWidget(speed);
    layout->addWidget(time);
    auto* bottom = new QHBoxLayout;
    close_dcc = new QCheckBox("Close DCC window when done", this);
    close_butt = new QPushButton("Cancel", this);
    // Cancel only closes the window, so stopping a transfer always goes through closeEvent, which
    // asks first.
    connect(close_butt, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(close_dcc, 1);
    bottom->addWidget(close_butt);
    layout->addLayout(bottom);
    resize(420, sizeHint().height());

    ChooseFileToSend = [this] {
        return QFileDialog::getOpenFileName(this, "Send a file", {}, "All Files (*)");
    };
    ChooseWhereToSave = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, "Save the file", proposed, "All Files (*)");
    };
    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, Res::ApplicationTitle, question) == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& caption, const QString& text) {
        QMessageBox::warning(this, caption, text);
    };

    // A status that reports the transfer done runs Finished, which may close the window when the
    // checkbox is ticked.
    FTransfer->OnStatus = [this](TDccTransfer* t) {
        status->setText(t->Status);
        if (t->Done())
            Finished();
    };
    FTransfer->OnProgress = [this](TDccTransfer*) { Update(); };
    // A failure reported as "Cancelled" shows nothing and does not close; any other message is
    // shown, then the window is closed.
    FTransfer->OnFailed = [this](TDccTransfer*, const QString& message) {
        if (message == "Cancelled")
            return;
        if (ShowMessage)
            ShowMessage("Error", message);
        close();
    };
}

// The callbacks capture this window; clearing them means an event the transfer raises afterwards,
// even while it is being destroyed as a member, reaches none of the window's widgets.
Tdcc_form::~Tdcc_form() {
    FTransfer->OnStatus = nullptr;
    FTransfer->OnFailed = nullptr;
    FTransfer->OnProgress = nullptr;
}

// Both a file not chosen and a transfer that cannot start close the window and return empty, but
// only the second shows a message.
QString Tdcc_form::StartSending(const QString& localAddress) {
    const QString path = ChooseFileToSend ? ChooseFileToSend() : QString();
    if (path.isEmpty()) {
        close();
        return {};
    }
    if (!FTransfer->StartSending(path, localAddress)) {
        if (ShowMessage)
            ShowMessage("Error", FTransfer->Error);
        close();
        return {};
    }
    filelabel->setText("File: " + QDir::toNativeSeparators(path) + " (" + FPeer + ")");
    // The range is clamped to INT_MAX because QProgressBar takes int: a size of 3,000,000,000
    // gives the range 0..2,147,483,647, and Update clamps the value the same way, so the bar stays
    // full past that point.
    ProgressBar1->setRange(0, int(qMin<quint32>(FTransfer->Size(), INT_MAX)));
    show();
    return FTransfer->OfferArguments();
}

void Tdcc_form::StartReceiving(const TDccOffer& offer) {
    const QString question = FPeer + " wants to send you " + offer.FileName +
                             "\r\nDo you want to accept it?\r\n\r\nWARNING: Files from strangers "
                             "may contain viruses.\r\nDo NOT accept files from someone you do not "
                             "trust.";
    // With no Confirm set, the offer is accepted without asking.
    if (Confirm && !Confirm(question)) {
        close();
        return;
    }
    // Proposed in the download folder, under the offered name made plain.
    const QString proposed = QDir::home().filePath(SafeFileName(offer.FileName));
    const QString path = ChooseWhereToSave ? ChooseWhereToSave(proposed) : QString();
    if (path.isEmpty()) {
        close();
        return;
    }
    filelabel->setText("File: " + QDir::toNativeSeparators(path) + " (" + FPeer + ")");
    ProgressBar1->setRange(0, int(qMin<quint32>(offer.Size, INT_MAX)));
    show();
    // Unlike sending, the window is already labelled and shown when the start fails, so the user
    // sees the error and then the window closes.
    if (!FTransfer->StartReceiving(path, offer)) {
        if (ShowMessage)
            ShowMessage("Error", FTransfer->Error);
        close();
    }
}

// Runs on each progress event: the speed and the bar follow every event, while the time line is
// held back by FLastTimeUpdate.
void Tdcc_form::Update() {
    const TDccTransfer& t = *FTransfer;
    speed->setText(t.SpeedText());
    ProgressBar1->setValue(int(qMin<quint32>(t.Transferred(), INT_MAX)));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - FLastTimeUpdate > 1000) { // the time line at most once a second
        FLastTimeUpdate = now;
        time->setText(t.TimeText());
    }
}

// Reached from a done status, so closing from here on finds Done true and closeEvent does not ask.
void Tdcc_form::Finished() {
    close_butt->setText("Close");
    FLastTimeUpdate = 0; // the last lines are written whatever the time
    Update();
    if (close_dcc->isChecked())
        close();
}

// A "no" ignores the event and keeps the window open. Cancel runs before the base handler, so the
// transfer is stopped before the window goes.
void Tdcc_form::closeEvent(QCloseEvent* event) {
    if (!FTransfer->Done()) {
        if (Confirm && !Confirm("Are you sure you want to close this DCC connection?")) {
            event->ignore();
            return;
        }
        FTransfer->Cancel();
    }
    QWidget::closeEvent(event);
}
