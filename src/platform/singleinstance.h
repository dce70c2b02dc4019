#pragma once
// One running instance per user: the first start listens on a per-user local socket; a later
// start connects, hands over its lines ("show", or a launch link) and ends.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TClaim {
        Primary,   // this process is the running instance now
        Forwarded, // another instance took the message; this process should end
    };

    explicit TSingleInstance(QString socketPath, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Offers `lines` to a running instance and waits at most timeoutMs for its answer.
    // When nobody listens (no socket, or one left by a crashed instance) this process
    // starts listening and becomes the running instance.
    TClaim Claim(const QByteArray& lines, int timeoutMs = 3000);

    bool Listening() const;

    // Every line a later start sent, in order, on the UI thread.
    std::function<void(const QByteArray& line)> OnMessage;

    static constexpr qsizetype MaxMessageSize = 64 * 1024;

private:
    void AcceptPending();
    void ReadFrom(QLocalSocket* peer);

    QString FSocketPath;
    QLocalServer* FServer = nullptr; // child of this
};
