#pragma once
// Our own service as a process on loopback, for the tests that need the real directory.

#include "freeports.h"

#include <QProcess>
#include <QStringList>

class TServiceProcess {
public:
    // Starts sonavire-service on a free port with `demoStations` demo stations on the free ports
    // after it. A port taken by someone else between the look and the start (the service then
    // stops at once) means another try on other ports.
    TServiceProcess(const QString& dbFile, int demoStations, const QStringList& extra = {}) {
        for (int attempt = 0; attempt < 5 && !Ready; ++attempt) {
            const quint16 base = FreePortRun(1 + demoStations);
            Port = base;
            DemoBase = demoStations > 0 ? quint16(base + 1) : 0;
            QStringList args{"--listen",   QString("127.0.0.1:%1").arg(Port),
                             "--db",       dbFile,
                             "--data-dir", SONAVIRE_DATA_DIR};
            if (demoStations > 0)
                args << "--demo-stations" << QString::number(demoStations) << "--demo-port-base"
                     << QString::number(DemoBase);
            FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            FProcess.start(SONAVIRE_SERVICE_BIN, args + extra);
            Ready = FProcess.waitForReadyRead(10000);
            if (!Ready) {
                FProcess.kill();
                FProcess.waitForFinished(5000);
            }
        }
    }
    ~TServiceProcess() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    QString DirectoryURL() const { return QString("http://127.0.0.1:%1/?compress=1").arg(Port); }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    qint64 ProcessId() const { return FProcess.processId(); }

    quint16 Port = 0, DemoBase = 0;
    bool Ready = false;

private:
    QProcess FProcess;
};
