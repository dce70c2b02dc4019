/*
 * Runs FTP requests as fixed lists of steps over a TWSocket control connection, with a second
 * TWSocket for the data connection of a retrieval. Start resets the step state and runs the first
 * step. Each step sends a command or opens a connection, and the final reply line parsed by
 * ControlData goes to Reply, which checks its code and either advances with NextStep or ends the
 * request with Fail. Only one request runs at a time: the Async methods return at once and report
 * through OnRequestDone, queued by EndRequest, while the plain ones spin the event loop until the
 * request ends or the Timeout clock runs out. A retrieval finishes only after both RETR's final
 * reply and the data connection's close have arrived, in either order.
 */
#include "ftpcli.h"

#include "WSocket.h"
#include "ftpreply.h"
#include "socketerrors.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <algorithm>

namespace {
// A reply line longer than this is cut there.
constexpr qsizetype MaxReplyLine = 4096;
// A data connection that could not be made, a local file that could not be opened, a
// connection the server closed: the codes these failures end with.
constexpr int DataConnectionFailed = 550, LocalFileFailed = 550, ClosedByServer = 421;
constexpr int TransferAborted = 426;
} // namespace

namespace {
// Ends a socket that may be reporting an event right now: it goes once that event is over.
void Discard(std::unique_ptr<TWSocket>& socket) {
    if (!socket)
        return;
    // Callbacks are cleared before Abort, so nothing the socket raises while or after ending
    // reaches this client, which may itself be going away.
    socket->OnSessionClosed = nullptr;
    socket->OnDataAvailable = nullptr;
    socket->OnSessionConnected = nullptr;
    socket->OnSessionAvailable = nullptr;
    socket->Abort();
    // The pointer is emptied at once, so later checks see no socket, while the object lives on
    // until the event loop deletes it; a callback running on it right now returns into a live
    // object.
    socket.release()->deleteLater();
}
} // namespace

TFtpCli::TFtpCli(QObject* parent) : QObject(parent) {
    FWaitClock.setSingleShot(true);
}

TFtpCli::~TFtpCli() {
    // Marking no request first makes every handler that tests FRequest do nothing while the
    // sockets are torn down.
    FRequest = TFtpRequest::None;
    Discard(FData);
    Discard(FControl);
}

void TFtpCli::OpenLoginAsync() {
    Start(TFtpRequest::OpenLogin, {TStep::Open, TStep::User, TStep::Pass});
}
void TFtpCli::ChangeDirAsync() {
    Start(TFtpRequest::ChangeDir, {TStep::Cwd});
}
void TFtpCli::SetTypeAsync() {
    Start(TFtpRequest::SetType, {TStep::Type});
}
void TFtpCli::QuerySizeAsync() {
    Start(TFtpRequest::QuerySize, {TStep::Size});
}
void TFtpCli::LogoutAsync() {
    Start(TFtpRequest::Quit, {TStep::Quit});
}
void TFtpCli::FetchAsync() {
    Start(TFtpRequest::Fetch, {TStep::Data, TStep::Retr});
}
void TFtpCli::ResumeAsync() {
    // Resume puts REST between the data connection step and RETR, after PORT or PASV has been
    // answered.
    Start(TFtpRequest::Resume, {TStep::Data, TStep::Rest, TStep::Retr});
}

bool TFtpCli::OpenLogin() {
    return Wait(TFtpRequest::OpenLogin, {TStep::Open, TStep::User, TStep::Pass});
}
bool TFtpCli::ChangeDir() {
    return Wait(TFtpRequest::ChangeDir, {TStep::Cwd});
}
bool TFtpCli::SetType() {
    return Wait(TFtpRequest::SetType, {TStep::Type});
}
bool TFtpCli::QuerySize() {
    return Wait(TFtpRequest::QuerySize, {TStep::Size});
}
bool TFtpCli::Logout() {
    return Wait(TFtpRequest::Quit, {TStep::Quit});
}
bool TFtpCli::Fetch() {
    return Wait(TFtpRequest::Fetch, {TStep::Data, TStep::Retr});
}
bool TFtpCli::Resume() {
    return Wait(TFtpRequest::Resume, {TStep::Data, TStep::Rest, TStep::Retr});
}

bool TFtpCli::Wait(TFtpRequest request, std::vector<TStep> steps) {
    Start(request, std::move(steps));
    // Start can end the request at once, when the component is busy or a failure comes before
    // anything is sent; then the result is returned without waiting.
    if (!Busy())
        return !FLastError;
    // The event loop runs until the request ends or the clock runs out; both wake it.
    QEventLoop loop;
    bool timedOut = false;
    // The clock counts seconds. WaitForMoreEvents blocks until some event arrives, and the timer's
    // timeout is one, so the loop always wakes to test both flags.
    const auto expired = connect(&FWaitClock, &QTimer::timeout, &loop, [&] { timedOut = true; });
    FWaitClock.start(Timeout * 1000);
    while (Busy() && !timedOut)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    FWaitClock.stop();
    disconnect(expired);
    if (timedOut) {
        // AbortAll drops the request without EndRequest, so a timed-out call queues no
        // OnRequestDone.
        AbortAll();
        ErrorMessage = QStringLiteral("426 Timeout");
        StatusCode = 426;
        return false;
    }
    return !FLastError;
}

void TFtpCli::Start(TFtpRequest request, std::vector<TStep> steps) {
    // A second request is refused without touching the running one; FLastError makes a waiting
    // caller return false, and no OnRequestDone is queued for the refusal.
    if (Busy()) {
        ErrorMessage = QStringLiteral("FTP component is busy");
        FLastError = true;
        return;
    }
    FRequest = request;
    FSteps = std::move(steps);
    FStep = 0;
    FSkipPass = false;
    ErrorMessage.clear();
    FLastError = false;
    // RunStep may finish the whole request before Start returns.
    RunStep();
}

void TFtpCli::Display(const QString& line) {
    if (OnDisplay)
        OnDisplay(this, line);
}

void TFtpCli::SendCommand(const QByteArray& command) {
    // The password is not written to the log.
    Display("> " + (command.startsWith("PASS ") ? QStringLiteral("PASS ********")
                                                : QString::fromUtf8(command)));
    // When the control connection is not up, the command is dropped and the request ends with 421.
    if (FControl && FControl->State() == wsConnected)
        FControl->SendStr(command + "\r\n");
    else
        Fail(ClosedByServer, QStringLiteral("421 Not connected"));
}

QString TFtpCli::LocalAddress() const {
    return FControl ? FControl->LocalAddr() : QString();
}

void TFtpCli::RunStep() {
    // Running past the last step is how every request ends well.
    if (FStep >= FSteps.size()) {
        EndRequest(0);
        return;
    }
    switch (FSteps[FStep]) {
    case TStep::Open:
        // Any earlier control connection is dropped, and FLine emptied, so leftover bytes do not
        // join the new server's greeting.
        Discard(FControl);
        FLine.clear();
        FControl = std::make_unique<TWSocket>();
        FControl->OnSessionConnected = [this](TWSocket*, int error) { ControlConnected(error); };
        FControl->OnDataAvailable = [this](TWSocket*, int) { ControlData(); };
        FControl->OnSessionClosed = [this](TWSocket*, int) { ControlClosed(); };
        FControl->OnSocksError = [this](TWSocket*, int, const QString& text) {
            FSocksError = text;
        };
        // Cleared so that a failure reports only this connection's proxy reason.
        FSocksError.clear();
        // Lets the owner adjust the socket before the address is set and the connect starts.
        if (PrepareSocket)
            PrepareSocket(*FControl);
        try {
            FControl->SetAddr(HostName);
            FControl->SetPort(Port);
            FControl->Connect();
        } catch (const EError& e) {
            // A bad address or port thrown here ends the request with 500 at once.
            Fail(500, "500 " + e.Message());
        }
        return; // the greeting is the step's reply
    case TStep::User:
        SendCommand("USER " + UserName.toUtf8());
        return;
    case TStep::Pass:
        // A USER reply of 230 means logged in without a password, so PASS is skipped.
        if (FSkipPass) {
            NextStep();
            return;
        }
        SendCommand("PASS " + PassWord.toUtf8());
        return;
    case TStep::Cwd:
        SendCommand("CWD " + HostDirName.toUtf8());
        return;
    case TStep::Type:
        SendCommand(Binary ? "TYPE I" : "TYPE A");
        return;
    case TStep::Size:
        SendCommand("SIZE " + HostFileName.toUtf8());
        return;
    case TStep::Data:
        OpenDataConnection();
        return;
    case TStep::Rest: {
        const QFileInfo local(LocalFileName);
        // The restart offset is the local file's size: a 1000-byte file sends REST 1000, while a
        // missing or empty file skips REST and the whole file is fetched.
        FRestartOffset = local.exists() ? local.size() : 0;
        if (FRestartOffset <= 0) {
            FRestartOffset = 0;
            NextStep();
            return;
        }
        SendCommand("REST " + QByteArray::number(FRestartOffset));
        return;
    }
    case TStep::Retr:
        // The previous retrieval's flags are cleared; the local file is opened before RETR, so a
        // file that cannot be opened never starts a transfer.
        FRetrStarted = FRetrReplied = FDataClosed = false;
        FDataError = 0;
        ByteCount = 0;
        if (!OpenLocalFile()) {
            // The data connection the Data step opened is closed along with the request.
            CloseData();
            Fail(LocalFileFailed, "Unable to open local file " + LocalFileName);
            return;
        }
        FRetrStart = QDateTime::currentMSecsSinceEpoch();
        SendCommand("RETR " + HostFileName.toUtf8());
        return;
    case TStep::Quit:
        SendCommand("QUIT");
        return;
    }
}

void TFtpCli::NextStep() {
    ++FStep;
    RunStep();
}

void TFtpCli::ControlConnected(int error) {
    // A successful connect does nothing here: the greeting's reply drives the Open step.
    if (!error || FRequest == TFtpRequest::None)
        return;
    if (!FSocksError.isEmpty()) // the proxy's own reason
        Fail(500, "500 SOCKS proxy: " + FSocksError + " (error #" + QString::number(error) + ")");
    else
        Fail(500,
             "500 " + WSocketErrorDesc(error) + " (Winsock error #" + QString::number(error) + ")");
}

void TFtpCli::ControlData() {
    // Bytes pile up in FLine until a full line is there: "220 ok\r\n230-" yields "220 ok" and
    // keeps "230-" for the next read.
    FLine += FControl->ReceiveStr();
    for (;;) {
        qsizetype end = FLine.indexOf('\n');
        // Without a newline, a partial line waits for more data unless it has reached
        // MaxReplyLine.
        if (end < 0 && FLine.size() < MaxReplyLine)
            return;
        if (end < 0 || end > MaxReplyLine)
            end = MaxReplyLine; // an endless line is cut into pieces
        QByteArray line = FLine.left(end);
        FLine.remove(0, qMin(end + 1, FLine.size()));
        if (line.endsWith('\r'))
            line.chop(1);
        Display("< " + QString::fromUtf8(line));
        const TFtpReplyLine reply = ParseFtpReplyLine(line);
        // Only a final line, not a continuation of a multi-line reply, sets StatusCode and reaches
        // Reply; the others are only displayed.
        if (!reply.Final)
            continue;
        StatusCode = reply.Code;
        Reply(reply.Code, line);
        if (!FControl)
            return; // the reply ended the connection
    }
}

void TFtpCli::ControlClosed() {
    if (FRequest == TFtpRequest::None)
        return;
    // During QUIT the server's close is the expected end, so the request succeeds.
    if (FStep < FSteps.size() && FSteps[FStep] == TStep::Quit) {
        EndRequest(0);
        return;
    }
    // Any other close ends the request with 421, after the data connection and local file are
    // closed.
    CloseData();
    if (FFile)
        FFile->close();
    Fail(ClosedByServer, QStringLiteral("421 The server closed the connection"));
}

namespace {
// The codes that end a command step well; the restart and retrieval steps have rules of
// their own.
bool Accepted(int step, int code) {
    // A row is picked by the step's numeric value, so the rows must stay in the order of those
    // TStep values; a value past the table accepts no code.
    static const std::vector<std::vector<int>> codes = {
        {220},           // open: the greeting
        {331, 230},      // user
        {230},           // password
        {200, 250, 257}, // directory
        {200},           // type
        {213},           // size
        {200, 227},      // data connection
    };
    if (step < 0 || size_t(step) >= codes.size())
        return false;
    return std::find(codes[size_t(step)].begin(), codes[size_t(step)].end(), code) !=
           codes[size_t(step)].end();
}
} // namespace

void TFtpCli::Reply(int code, const QByteArray& line) {
    if (FRequest == TFtpRequest::None || FStep >= FSteps.size())
        return; // nobody asked: only reported
    const QString text = QString::fromUtf8(line);
    const TStep step = FSteps[FStep];
    // REST, RETR and QUIT replies are judged in the switch below rather than by the table.
    const bool checked = step != TStep::Rest && step != TStep::Retr && step != TStep::Quit;
    if (checked && !Accepted(int(step), code)) {
        if (step == TStep::Open)
            Discard(FControl); // a wrong greeting ends the connection
        if (step == TStep::Data)
            CloseData();
        Fail(code, text);
        return;
    }
    switch (step) {
    case TStep::Open:
    case TStep::Pass:
    case TStep::Cwd:
    case TStep::Type:
        break;
    case TStep::User:
        FSkipPass = code == 230;
        break;
    case TStep::Size:
        // A reply that SizeOf cannot read gives a size of 0.
        SizeResult = SizeOf(line).value_or(0);
        break;
    case TStep::Data:
        // In passive mode the 227 reply names the port; in active mode the 200 reply to PORT
        // simply moves on to the next step.
        if (FPassive) {
            const auto port = PassivePort(line);
            if (!port) {
                CloseData();
                Fail(DataConnectionFailed, "Unable to establish data connection, error #0");
                return;
            }
            // To the control connection's server, whatever address the reply names; through a
            // SOCKS server (the control connection's peer), to the host as named.
            const bool direct = FData->SocksServer().isEmpty() && !FControl->PeerAddr().isEmpty();
            const QString server = direct ? FControl->PeerAddr() : HostName;
            try {
                FData->SetAddr(server);
                FData->SetPort(QString::number(*port));
                FData->Connect();
            } catch (const EError&) {
                CloseData();
                Fail(DataConnectionFailed, "Unable to establish data connection, error #0");
            }
            return; // the step goes on once the data connection is there
        }
        break;
    case TStep::Rest:
        // A 5xx reply to REST ends the request. Any other reply but 350 leaves the offset at 0, so
        // OpenLocalFile truncates and the file comes whole.
        if (code >= 500) {
            FRestartOffset = 0;
            CloseData();
            Fail(code, text);
            return;
        }
        if (code != 350)
            FRestartOffset = 0; // not restarted: the file comes whole
        break;
    case TStep::Retr:
        // RETR gets two replies: a preliminary 125 or 150 first, then a final 226 or 250, with 125
        // also taken as final.
        if (!FRetrStarted) {
            if (code != 125 && code != 150) {
                CloseData();
                if (FFile)
                    FFile->close();
                Fail(code, text);
                return;
            }
            FRetrStarted = true;
            return;
        }
        if (code != 125 && code != 226 && code != 250) {
            CloseData();
            if (FFile)
                FFile->close();
            Display(QStringLiteral("! RETR/LIST/NLST Failed"));
            Fail(code, text);
            return;
        }
        // The final reply alone does not finish the step: RetrieveMaybeDone also waits for the
        // data connection's close.
        FRetrReplied = true;
        RetrieveMaybeDone();
        return;
    case TStep::Quit:
        if (code != 221) {
            Fail(code, text);
            return;
        }
        // Unhooked, so the close that follows does not reach ControlClosed after NextStep has
        // already ended the request.
        FControl->OnSessionClosed = nullptr;
        FControl->Close();
        break;
    }
    NextStep();
}

void TFtpCli::Fail(int code, const QString& message) {
    StatusCode = code;
    // The first message wins, so a detailed reason set earlier, such as a local write error, is
    // not replaced.
    if (ErrorMessage.isEmpty())
        ErrorMessage = message;
    EndRequest(code);
}

void TFtpCli::EndRequest(int error) {
    // Ending twice is harmless: the second call finds no request.
    if (FRequest == TFtpRequest::None)
        return;
    const TFtpRequest request = FRequest;
    FRequest = TFtpRequest::None;
    FLastError = error != 0;
    FSteps.clear();
    FStep = 0;
    // Delivered from the event loop, after the request has ended.
    QMetaObject::invokeMethod(
        this,
        [this, request, error] {
            if (OnRequestDone)
                OnRequestDone(this, request, error);
        },
        Qt::QueuedConnection);
}

void TFtpCli::CloseData() {
    Discard(FData);
}

void TFtpCli::OpenDataConnection() {
    CloseData();
    FData = std::make_unique<TWSocket>();
    FData->OnDataAvailable = [this](TWSocket*, int) { DataAvailable(); };
    FData->OnSessionClosed = [this](TWSocket*, int error) { DataClosed(error); };
    if (PrepareSocket)
        PrepareSocket(*FData);
    // A SOCKS server cannot take the server's connection to us: passive then.
    FPassive = PassiveMode || !FData->SocksServer().isEmpty();
    if (FPassive) {
        FData->OnSessionConnected = [this](TWSocket*, int error) { DataConnected(error); };
        SendCommand("PASV");
        return;
    }
    // Active: the server connects to a socket listening on our side of the control connection.
    const QHostAddress local(LocalAddress());
    const quint32 ipv4 = local.toIPv4Address();
    try {
        FData->SetAddr(local.toString());
        FData->SetPort(QStringLiteral("0"));
        // Each incoming connection reported without error is accepted as the data connection.
        FData->OnSessionAvailable = [this](TWSocket* s, int error) {
            if (!error)
                s->Accept();
        };
        FData->Listen();
    } catch (const EError& e) {
        CloseData();
        Fail(DataConnectionFailed, "Unable to establish data connection, error #0");
        return;
    }
    const quint16 port = FData->LocalPort();
    // The four address bytes are followed by the port's high and low bytes: address a.b.c.d with
    // port 50000 gives PORT a,b,c,d,195,80.
    SendCommand(QString("PORT %1,%2,%3,%4,%5,%6")
                    .arg(ipv4 >> 24)
                    .arg((ipv4 >> 16) & 255)
                    .arg((ipv4 >> 8) & 255)
                    .arg(ipv4 & 255)
                    .arg(port >> 8)
                    .arg(port & 255)
                    .toLatin1());
}

void TFtpCli::DataConnected(int error) {
    if (FRequest == TFtpRequest::None)
        return;
    if (error) {
        CloseData();
        Fail(DataConnectionFailed,
             "Unable to establish data connection, error #" + QString::number(error));
        return;
    }
    // A connected passive data connection moves on to the list's next step, REST or RETR.
    NextStep();
}

void TFtpCli::DataAvailable() {
    if (!FData)
        return;
    const QByteArray data = FData->ReceiveStr();
    if (data.isEmpty())
        return;
    // A missing, closed or short-written file ends the transfer as a local failure with code 550.
    if (!FFile || !FFile->isOpen() || FFile->write(data) != data.size()) {
        Display(QStringLiteral("! Error writing local file"));
        if (ErrorMessage.isEmpty())
            ErrorMessage = "Error writing local file " + LocalFileName;
        CloseData();
        // CloseData has emptied FData, so DataClosed does not try to read again.
        DataClosed(LocalFileFailed);
        return;
    }
    ByteCount += data.size();
    if (FWaitClock.isActive())
        FWaitClock.start(); // progress: a waiting call waits on
    bool abort = false;
    if (OnProgress)
        OnProgress(this, ByteCount + FRestartOffset, abort);
    if (abort) {
        Display(QStringLiteral("! Abort requested"));
        if (ErrorMessage.isEmpty())
            ErrorMessage = QStringLiteral("426 Transfer aborted");
        CloseData();
        DataClosed(TransferAborted);
    }
}

void TFtpCli::DataClosed(int error) {
    // Runs once per retrieval; later closes and errors are ignored.
    if (FDataClosed)
        return;
    // What arrived with the close is still written.
    if (FData && error == 0)
        DataAvailable();
    FDataClosed = true;
    // The first error is kept.
    FDataError = FDataError ? FDataError : error;
    if (FFile)
        FFile->close();
    if (FRequest != TFtpRequest::None && FStep < FSteps.size() && FSteps[FStep] == TStep::Retr &&
        FDataError != 0 && !FRetrReplied) {
        // Ended on our side (aborted or unwritable): the reply is not waited for.
        FRetrReplied = true;
    }
    RetrieveMaybeDone();
}

bool TFtpCli::OpenLocalFile() {
    FFile = std::make_unique<QFile>(LocalFileName);
    if (FRestartOffset > 0) {
        // A resume opens the file without truncating and seeks to the offset, so the new bytes
        // follow the existing ones.
        if (!FFile->open(QIODevice::ReadWrite) || !FFile->seek(FRestartOffset))
            return false;
        return true;
    }
    return FFile->open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TFtpCli::RetrieveMaybeDone() {
    // Both the final RETR reply and the data close are needed; whichever arrives last gets past
    // this test.
    if (!FRetrReplied || !FDataClosed || FRequest == TFtpRequest::None)
        return;
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - FRetrStart) / 1000;
    QString line = "! " + QString::number(ByteCount) + " bytes received/sent in " +
                   QString::number(seconds) + " seconds";
    // The rate is shown only from one second on: 10000 bytes in 4 seconds give 2500 Bytes/sec.
    if (seconds != 0)
        line += " (" + QString::number(ByteCount / seconds) + " Bytes/sec)";
    Display(line);
    FRestartOffset = 0;
    CloseData();
    // A data error ends the request with that code; otherwise NextStep goes past RETR and ends the
    // request well.
    if (FDataError) {
        StatusCode = FDataError;
        EndRequest(FDataError);
    } else {
        NextStep();
    }
}

void TFtpCli::AbortAll() {
    // FRequest is cleared directly rather than through EndRequest, and Discard unhooks the control
    // socket, so no handler and no OnRequestDone follows.
    FRequest = TFtpRequest::None;
    FSteps.clear();
    CloseData();
    Discard(FControl);
    if (FFile)
        FFile->close();
    FLine.clear();
}
