#pragma once
// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the main thread, so that a logout, a
// closed terminal or Ctrl+C close the program the normal way (lists and settings saved).

#include <QObject>
#include <memory>

class QSocketNotifier;

class TQuitSignals : public QObject {
    Q_OBJECT
public:
    // One at a time: the signal handlers write to this object's pipe.
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;

signals:
    void QuitRequested(int signalNumber);

private:
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
};
