/*
 * Keeps, by lookup id, the function waiting for each running name lookup. The answer's id picks
 * that function and removes it, so an aborted lookup finds nothing to call.
 */
#include "hostlookup.h"

THostLookup::THostLookup(QObject* parent) : QObject(parent) {}

THostLookup::~THostLookup() {
    AbortAll();
}

int THostLookup::Start(const QString& name, TDone done) {
    const int id = QHostInfo::lookupHost(name, this, SLOT(Finished(QHostInfo)));
    FPending[id] = std::move(done);
    return id;
}

void THostLookup::Abort(int id) {
    if (FPending.erase(id))
        QHostInfo::abortHostLookup(id);
}

void THostLookup::AbortAll() {
    for (const auto& [id, done] : FPending)
        QHostInfo::abortHostLookup(id);
    FPending.clear();
}

void THostLookup::Finished(const QHostInfo& info) {
    const auto found = FPending.find(info.lookupId());
    if (found == FPending.end())
        return; // aborted meanwhile
    // The function is taken out and erased before the call, so it may start or abort lookups, or
    // destroy this object.
    const TDone done = std::move(found->second);
    FPending.erase(found);
    done(info); // may delete this object: nothing of it is touched after
}
