#pragma once
// Where an update download is written: a partial file of its own in the download folder,
// moved to a free name ("app.deb", "app (1).deb", ...) only once its SHA-256 is the offered
// one. A file the updater did not make is never opened, appended to, replaced or deleted.

#include <QFile>
#include <QString>
#include <memory>
#include <optional>

class TDownloadTarget {
public:
    TDownloadTarget() = default;
    // `name` is a safe file name (DownloadFileName); the folder is made when missing.
    TDownloadTarget(const QString& folder, const QString& name);

    QString Name() const { return FName; }
    // "NAME.sonavire-part" in the folder: what is received goes there.
    QString PartialPath() const;
    // Whether a partial file of an earlier download is there to resume: a plain file, not a
    // link; its size.
    bool HasPartial() const;
    qint64 PartialSize() const;

    // Makes a new, empty partial file (an earlier partial one is removed first, a link in its
    // place too, never what it points to). False with `error` set when it cannot be made.
    bool MakeNew(QString* error);
    // The partial file opened for writing: new and empty, or, with `resume`, the earlier one
    // to append to. Null with `error` set when it cannot be.
    std::unique_ptr<QFile> Open(bool resume, QString* error);
    // Removes the partial file (a cancel, an error answer, a cut or wrong download).
    void Discard();

    // Checks the partial file against `sha256Hex` and, when it matches, moves it to the first
    // free name. The final path, or none with `why` set (the partial file is then removed).
    std::optional<QString> Keep(const QString& sha256Hex, QString* why);

private:
    QString FFolder, FName;
};
