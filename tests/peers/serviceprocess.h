#pragma once
// Our own service as a process on loopback, for the tests that need the real directory.

#include "freeports.h"

#include <QProcess>
#include <QStringList>

class TServiceProcess {
public:
    // Starts sonavire-service on a free port with `demoStations` demo stations on free ports.
    TServiceProcess(const QString& dbFile, int demoStations, const QStringList& extra = {})
        : Port(FreePortRun(1)), DemoBase(demoStations > 0 ? FreePortRun(demoStations) : 0) {
        QStringList args{"--listen",   QString("127.0.0.1:%1").arg(Port),
                         "--db",       dbFile,
                         "--data-dir", SONAVIRE_DATA_DIR};
        if (demoStations > 0)
            args << "--demo-stations" << QString::number(demoStations) << "--demo-port-base"
                 << QString::number(DemoBase);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(SONAVIRE_SERVICE_BIN, args + extra);
        Ready = FProcess.waitForReadyRead(10000);
    }
    ~TServiceProcess() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    QString DirectoryURL() const { return QString("http://127.0.0.1:%1/?compress=1").arg(Port); }
    bool Running() const { return FProcess.state() == QProcess::Running; }

    const quint16 Port, DemoBase;
    bool Ready = false;

private:
    QProcess FProcess;
};
