#pragma once
// The "DCC Connection" window: one file transfer in either direction, with its progress, time
// and amount lines, and Cancel/Close.

#include "chat/dcctransfer.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class Tdcc_form : public QWidget {
    Q_OBJECT
public:
    explicit Tdcc_form(const QString& peer, QWidget* owner = nullptr);
    ~Tdcc_form() override;

    // Sending: asks for the file and starts listening. The offer's arguments to send, or empty
    // when nothing is to be sent (cancelled, or the file cannot be sent: the user was told).
    QString StartSending(const QString& localAddress);
    // Receiving an offer: asks the user, then where to save it, then connects.
    void StartReceiving(const TDccOffer& offer);

    TDccTransfer& Transfer() { return *FTransfer; }
    QLabel *filelabel = nullptr, *status = nullptr, *speed = nullptr, *time = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* close_butt = nullptr;
    QCheckBox* close_dcc = nullptr;

    // Dialogs, replaceable in tests: the file to send, where to save, yes/no, a message.
    std::function<QString()> ChooseFileToSend;
    std::function<QString(const QString& proposed)> ChooseWhereToSave;
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& caption, const QString& text)> ShowMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Update();
    void Finished();

    QString FPeer;
    std::unique_ptr<TDccTransfer> FTransfer;
    qint64 FLastTimeUpdate = 0;
};
