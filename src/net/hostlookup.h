#pragma once
// Name lookups that report to a function, off the calling thread, each answered at most once
// and never after it was aborted or its owner is gone.

#include <QHostInfo>
#include <QObject>

#include <functional>
#include <unordered_map>

// QHostInfo's functor form keeps the function in a slot object that is never freed when the
// program ends before the answer is delivered; the answers come here through a queued slot
// instead, and the pending functions die with this object.
class THostLookup : public QObject {
    Q_OBJECT
public:
    using TDone = std::function<void(const QHostInfo&)>;

    explicit THostLookup(QObject* parent = nullptr);
    ~THostLookup() override; // aborts the lookups still running

    // Starts a lookup; `done` runs on this object's thread with the answer. Returns its id.
    int Start(const QString& name, TDone done);
    void Abort(int id);
    void AbortAll();
    bool Running() const { return !FPending.empty(); }

private slots:
    void Finished(const QHostInfo& info);

private:
    std::unordered_map<int, TDone> FPending; // by lookup id
};
