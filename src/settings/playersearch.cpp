/*
 * Finds the external player program, either from a setting or by searching the file system on a
 * worker thread. PlayerSearchPlan lists folders to look in directly and trees to walk. Start runs
 * both lists in that order on a new thread and posts the result back to the object's thread.
 * There, Finish hands the result to OnDone unless a later Start or a Cancel has advanced the
 * generation. Start and Cancel share a per-run flag with the worker, which checks it between
 * folders.
 */
#include "playersearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

namespace {

bool IsProgram(const QFileInfo& info) {
    // Needs a regular file with execute permission; a folder with the program's name does not
    // count.
    return info.isFile() && info.isExecutable();
}

// The first folder below `root` (depth-first, at most `depth` levels) holding `program`.
QString SearchTree(const QString& root, const QString& program, int depth,
                   const std::atomic<bool>& cancel) {
    // The flag is checked on entry to each folder, so a cancelled search ends at its next folder.
    if (cancel)
        return {};
    const QDir dir(root);
    if (IsProgram(QFileInfo(dir.filePath(program))))
        return QDir::cleanPath(dir.absolutePath());
    if (depth <= 0)
        return {};
    // Links are not followed: a loop of links must not keep the search going.
    for (const QFileInfo& sub :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        const QString found = SearchTree(sub.absoluteFilePath(), program, depth - 1, cancel);
        // Stops at the first subtree that finds the program, so the first match in name order
        // wins.
        if (!found.isEmpty() || cancel)
            return found;
    }
    return {};
}

} // namespace

bool PlayerFound(const QString& setting, const QString& program) {
    const QString s = setting.trimmed();
    if (s.isEmpty())
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(s);
    // A folder setting must hold the program by name, while a file setting is accepted under any
    // name if it is executable.
    if (info.isDir())
        return IsProgram(QFileInfo(QDir(s).filePath(program)));
    return IsProgram(info);
}

TSearchPlan PlayerSearchPlan(const QString& searchPath, const QString& home) {
    TSearchPlan plan;
    // Repeated search-path entries are kept once, in first-seen order.
    for (const QString& folder : searchPath.split(':', Qt::SkipEmptyParts))
        if (!plan.Folders.contains(folder))
            plan.Folders << folder;
    plan.Trees = {"/usr/local", "/opt", "/usr/bin", "/snap/bin", "/usr/games"};
    if (!home.isEmpty())
        plan.Trees << home + "/.local" << home + "/bin" << home + "/Applications";
    return plan;
}

TPlayerSearch::TPlayerSearch(QObject* parent) : QObject(parent) {}

TPlayerSearch::~TPlayerSearch() {
    Cancel();
    if (FWorker.joinable())
        FWorker.join();
}

void TPlayerSearch::Start(const TSearchPlan& plan, const QString& program) {
    // The earlier search is cancelled and joined first, so only one worker runs at a time. That
    // cancel raises OnDone with cancelled set if a search was running. Each run gets a fresh flag,
    // so the new run never clears an older worker's flag.
    Cancel();
    if (FWorker.joinable())
        FWorker.join(); // a cancelled search ends at its next folder
    FCancel = std::make_shared<std::atomic<bool>>(false);
    FRunning = true;
    const quint64 generation = ++FGeneration;
    FWorker = std::thread([this, plan, program, cancel = FCancel, generation] {
        QString found;
        for (const QString& folder : plan.Folders) {
            if (*cancel || !found.isEmpty())
                break;
            if (IsProgram(QFileInfo(QDir(folder).filePath(program))))
                found = QDir::cleanPath(QDir(folder).absolutePath());
        }
        for (const QString& tree : plan.Trees) {
            if (*cancel || !found.isEmpty())
                break;
            found = SearchTree(tree, program, MaxSearchDepth, *cancel);
        }
        // The owner outlives the thread (its destructor joins); a call still queued when it
        // goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, found, generation] { Finish(found, generation); }, Qt::QueuedConnection);
    });
}

void TPlayerSearch::Cancel() {
    if (FCancel)
        *FCancel = true;
    // Reports a cancellation only while a search is running, so repeated calls raise OnDone once
    // at most.
    if (FRunning) {
        FRunning = false;
        ++FGeneration; // a result still on its way is dropped
        if (OnDone)
            OnDone({}, true);
    }
}

void TPlayerSearch::Finish(const QString& folder, quint64 generation) {
    // Results from a cancelled or superseded run carry an older generation and are dropped here.
    if (generation != FGeneration)
        return;
    FRunning = false;
    if (OnDone)
        OnDone(folder, false);
}
