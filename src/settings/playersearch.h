#pragma once
// Finding the external player program: the check that a player setting names one, and the
// cancellable search for it on this machine, run off the window's thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

inline const QString DefaultPlayerProgram = QStringLiteral("mpv");

// True when `setting` names an executable file, or a folder holding an executable named
// `program`; an empty setting means `program` from the search path.
bool PlayerFound(const QString& setting, const QString& program = DefaultPlayerProgram);

// The folders searched, in order: the search path's folders (each on its own), then the trees
// below the usual places programs are installed. `home` is the user's home folder.
struct TSearchPlan {
    QStringList Folders; // looked in, not below
    QStringList Trees;   // looked in and below, MaxSearchDepth levels deep
};
TSearchPlan PlayerSearchPlan(const QString& searchPath, const QString& home);
inline constexpr int MaxSearchDepth = 5;

// One search at a time on a worker thread; the result arrives on the owner's thread.
class TPlayerSearch : public QObject {
    Q_OBJECT
public:
    explicit TPlayerSearch(QObject* parent = nullptr);
    ~TPlayerSearch() override; // cancels and waits for a running search

    // Starts a search for `program` along `plan`. OnDone gets the folder of the first one
    // found (without trailing separator), or "" when none was found or the search was
    // cancelled.
    void Start(const TSearchPlan& plan, const QString& program = DefaultPlayerProgram);
    void Cancel();
    bool Running() const { return FRunning; }

    std::function<void(const QString& folder, bool cancelled)> OnDone;

private:
    void Finish(const QString& folder, quint64 generation);

    std::shared_ptr<std::atomic<bool>> FCancel;
    std::thread FWorker;
    bool FRunning = false;
    quint64 FGeneration = 0;
};
