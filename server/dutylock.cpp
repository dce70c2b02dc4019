#include "dutylock.h"
#include "stationdatabase.h"

#include <libpq-fe.h>

namespace {
// The advisory lock's number: any fixed number no other user of the database takes.
const char* const AskLock = "SELECT pg_advisory_lock(74190002)";
} // namespace

std::unique_ptr<IDutyLock> MakeDutyLock(const QString& address) {
    if (IsPostgresAddress(address))
        return std::make_unique<TPgDutyLock>(address);
    return std::make_unique<TLocalDutyLock>();
}

void TLocalDutyLock::Start() {
    FHeld = true;
    if (OnAcquired)
        OnAcquired();
}

TPgDutyLock::TPgDutyLock(const QString& uri) : FUri(uri) {
    FRetry.setSingleShot(true);
    QObject::connect(&FRetry, &QTimer::timeout, [this] { Ask(); });
}

TPgDutyLock::~TPgDutyLock() = default;

void TPgDutyLock::Start() {
    Ask();
}

void TPgDutyLock::Ask() {
    try {
        FConn = std::make_unique<TPgConnection>(FUri);
    } catch (const std::exception&) {
        FRetry.start(FBackoff.Next());
        return;
    }
    FBackoff.Reset();
    // The query waits in the server until the lock is free: no polling, and the wait ends as
    // soon as the holder's session does.
    if (!PQsendQuery(FConn->Raw(), AskLock)) {
        Drop(QString::fromUtf8(PQerrorMessage(FConn->Raw())).trimmed());
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FConn->Socket(), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Read(); });
    // A lock that is free answers at once; only a real wait is worth a line in the log.
    QTimer::singleShot(1000, FNotifier.get(), [this] {
        if (!FHeld && !FToldWaiting && Log) {
            FToldWaiting = true;
            Log("another replica runs the station watcher and the announcer; this one takes "
                "over when it stops");
        }
    });
}

void TPgDutyLock::Read() {
    PGconn* pg = FConn->Raw();
    if (!PQconsumeInput(pg) || FConn->IsBad()) {
        Drop(QString::fromUtf8(PQerrorMessage(pg)).trimmed());
        return;
    }
    if (FHeld || PQisBusy(pg))
        return;
    bool ok = false;
    QString error;
    while (PGresult* r = PQgetResult(pg)) {
        ok = ok || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (!ok) {
        Drop(error);
        return;
    }
    FHeld = true;
    FToldWaiting = false;
    if (OnAcquired)
        OnAcquired();
}

void TPgDutyLock::Drop(const QString& why) {
    FNotifier.reset();
    FConn.reset();
    if (FHeld) {
        FHeld = false;
        if (Log)
            Log("lost the duty lock with its database connection (" + why.simplified() +
                "); the station watcher and the announcer wait until it is held again");
        if (OnLost)
            OnLost();
    }
    FRetry.start(FBackoff.Next());
}
