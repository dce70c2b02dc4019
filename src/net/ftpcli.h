#pragma once
// The FTP client the updater downloads with: log in, change directory, binary type, the file's
// size, and the file retrieved into a local file, whole or resumed from the local file's
// length, with the data connection passive (PASV) or active (PORT). Event-driven on the UI
// thread; each operation is asynchronous (OnRequestDone) or waiting (true or false once done,
// the event loop running meanwhile).

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TWSocket;

enum class TFtpRequest { None, OpenLogin, ChangeDir, SetType, QuerySize, Fetch, Resume, Quit };

class TFtpCli : public QObject {
    Q_OBJECT
public:
    explicit TFtpCli(QObject* parent = nullptr);
    ~TFtpCli() override;

    QString HostName;
    QString Port = QStringLiteral("ftp");
    QString UserName, PassWord;
    QString HostDirName, HostFileName, LocalFileName;
    bool Binary = true;
    bool PassiveMode = true; // through a SOCKS server, data connections are passive always
    int Timeout = 15;        // seconds a waiting call waits without progress

    qint64 SizeResult = 0; // from the last "SIZE" reply
    QString ErrorMessage;  // the first failure of the last request
    int StatusCode = 0;    // of the last reply
    qint64 ByteCount = 0;  // received by the last retrieval

    std::function<void(TFtpCli*, const QString& line)> OnDisplay;
    // Bytes so far (with the restart offset); setting `abort` stops the transfer.
    std::function<void(TFtpCli*, qint64 count, bool& abort)> OnProgress;
    std::function<void(TFtpCli*, TFtpRequest request, int error)> OnRequestDone;
    // Given each socket, control and data, before it connects: the SOCKS settings.
    std::function<void(TWSocket&)> PrepareSocket;

    // Asynchronous: the result comes with OnRequestDone (error 0: success).
    void OpenLoginAsync();
    void ChangeDirAsync();
    void SetTypeAsync();
    void QuerySizeAsync();
    void LogoutAsync();
    void FetchAsync();
    void ResumeAsync();
    // Waiting: true when the request ended without error.
    bool OpenLogin();
    bool ChangeDir();
    bool SetType();
    bool QuerySize();
    bool Logout();
    bool Fetch();
    bool Resume();
    // Ends everything at once: lookups, both connections, the local file.
    void AbortAll();

    bool Busy() const { return FRequest != TFtpRequest::None; }

private:
    enum class TStep { Open, User, Pass, Cwd, Type, Size, Data, Rest, Retr, Quit };

    void Start(TFtpRequest request, std::vector<TStep> steps);
    bool Wait(TFtpRequest request, std::vector<TStep> steps);
    void RunStep();
    void NextStep();
    void Display(const QString& line);
    void SendCommand(const QByteArray& command);
    void ControlConnected(int error);
    void ControlData();
    void ControlClosed();
    void Reply(int code, const QByteArray& line);
    void Fail(int code, const QString& message);
    void EndRequest(int error);
    void CloseData();
    void OpenDataConnection();
    void DataConnected(int error);
    void DataAvailable();
    void DataClosed(int error);
    bool OpenLocalFile();
    void RetrieveMaybeDone();
    QString LocalAddress() const;

    std::unique_ptr<TWSocket> FControl, FData;
    std::unique_ptr<QFile> FFile;
    QByteArray FLine; // reply bytes not yet ended by CR LF
    TFtpRequest FRequest = TFtpRequest::None;
    std::vector<TStep> FSteps;
    size_t FStep = 0;
    bool FSkipPass = false;
    bool FPassive = true; // how the data connection being made is made
    QString FSocksError;  // why the SOCKS server refused the control connection
    qint64 FRestartOffset = 0;
    bool FRetrStarted = false, FRetrReplied = false, FDataClosed = false;
    int FDataError = 0;
    qint64 FRetrStart = 0;
    QTimer FWaitClock; // a waiting call's timeout, restarted by progress
    bool FLastError = false;
};
