#pragma once
// A private D-Bus session bus for a test: dbus-daemon on a socket in a temporary folder,
// stopped with the fixture. A missing dbus-daemon fails the test.

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

class TPrivateSessionBus {
public:
    TPrivateSessionBus() {
        FDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                      "--address=unix:path=" + FDir.filePath("bus")});
        if (!FDaemon.waitForStarted(5000) || !FDaemon.waitForReadyRead(5000)) {
            ADD_FAILURE() << "dbus-daemon did not start: " << FDaemon.errorString().toStdString();
            return;
        }
        Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateSessionBus() {
        for (const QString& name : FConnections)
            QDBusConnection::disconnectFromBus(name);
        FDaemon.terminate();
        FDaemon.waitForFinished(3000);
    }
    // A new connection to the bus under `name`.
    QDBusConnection Connect(const QString& name) {
        FConnections << name;
        return QDBusConnection::connectToBus(Address, name);
    }
    // Runs dbus-send on this bus and returns what it printed (its reply), or "" on failure.
    // The event loop runs meanwhile: the service that answers may be in this process.
    QString Send(const QStringList& args) const {
        QProcess send;
        send.start("dbus-send", QStringList{"--bus=" + Address, "--print-reply"} + args);
        if (!QTest::qWaitFor([&] { return send.state() == QProcess::NotRunning; }, 10000) ||
            send.exitStatus() != QProcess::NormalExit || send.exitCode() != 0) {
            ADD_FAILURE() << "dbus-send " << args.join(' ').toStdString() << ": "
                          << send.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(send.readAllStandardOutput());
    }
    QString Address;

private:
    QTemporaryDir FDir;
    QProcess FDaemon;
    QStringList FConnections;
};
