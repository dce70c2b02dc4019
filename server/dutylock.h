#pragma once
// Lets only one service replica at a time run what must not run twice: the station watcher and
// the song announcer. On SQLite the one service always holds it; on PostgreSQL an advisory lock
// held by a connection of its own decides, and a waiting replica gets it the moment the holder's
// session ends.

#include "backoff.h"
#include "pgconnection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

class IDutyLock {
public:
    virtual ~IDutyLock() = default;
    // Starts trying; OnAcquired is raised once held (at once when nothing else competes).
    virtual void Start() = 0;
    virtual bool Held() const = 0;
    std::function<void()> OnAcquired;
    // Raised when a held lock is gone with its connection; it is tried for again.
    std::function<void()> OnLost;
    std::function<void(const QString& line)> Log;
};

// The lock for the store `address` names (a file or a postgresql:// URI).
std::unique_ptr<IDutyLock> MakeDutyLock(const QString& address);

class TLocalDutyLock : public IDutyLock {
public:
    void Start() override;
    bool Held() const override { return FHeld; }

private:
    bool FHeld = false;
};

class TPgDutyLock : public IDutyLock {
public:
    explicit TPgDutyLock(const QString& uri);
    ~TPgDutyLock() override;
    void Start() override;
    bool Held() const override { return FHeld; }

private:
    void Ask();
    void Read();
    void Drop(const QString& why);

    const QString FUri;
    std::unique_ptr<TPgConnection> FConn;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FRetry;
    TBackoff FBackoff{500, 30000};
    bool FHeld = false;
    bool FToldWaiting = false;
};
