/*
 * Keeps an update download in a partial file of its own next to its final name, and moves it to a
 * free name only after its SHA-256 matches. Open either starts fresh through MakeNew, which first
 * discards any earlier partial file, or resumes by appending once HasPartial has found a plain
 * file. Keep checks the digest and renames the file. Every way Keep can fail ends in Discard. The
 * folder and name are fixed at construction, and every method reaches the file through
 * PartialPath.
 */
#include "downloadtarget.h"

#include "updateoffer.h"

#include <QDir>
#include <QFileInfo>

TDownloadTarget::TDownloadTarget(const QString& folder, const QString& name)
    : FFolder(folder), FName(name) {
    // mkpath also succeeds when the folder already exists. Its result is not checked, so a folder
    // that cannot be made shows up later as a failed open.
    QDir().mkpath(FFolder);
}

QString TDownloadTarget::PartialPath() const {
    return QDir(FFolder).filePath(FName + ".sonavire-part");
}

bool TDownloadTarget::HasPartial() const {
    const QFileInfo info(PartialPath());
    // QFileInfo follows links, so isSymLink is checked besides isFile: a link to a regular file
    // would otherwise count as a partial download.
    return info.exists() && info.isFile() && !info.isSymLink();
}

qint64 TDownloadTarget::PartialSize() const {
    return HasPartial() ? QFileInfo(PartialPath()).size() : 0;
}

bool TDownloadTarget::MakeNew(QString* error) {
    // Discard comes first so that NewOnly finds the name free. Anything Discard could not remove
    // makes the open fail instead of being reused.
    Discard();
    QFile file(PartialPath());
    // NewOnly fails on anything in the way, a link included: nothing is followed.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    if (error)
        *error = "The local file cannot be created: " + file.errorString();
    return false;
}

std::unique_ptr<QFile> TDownloadTarget::Open(bool resume, QString* error) {
    // A fresh download goes through MakeNew, so the Append open below starts on an empty file. A
    // resume without a plain partial file fails instead of creating one.
    if (!resume && !MakeNew(error))
        return nullptr;
    if (resume && !HasPartial()) {
        if (error)
            *error = "There is no partial download to resume";
        return nullptr;
    }
    auto file = std::make_unique<QFile>(PartialPath());
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = "The local file cannot be created: " + file->errorString();
        return nullptr;
    }
    return file;
}

void TDownloadTarget::Discard() {
    // A default-constructed target has no name and removes nothing.
    if (!FName.isEmpty())
        QFile::remove(PartialPath()); // a link is removed itself, not what it names
}

std::optional<QString> TDownloadTarget::Keep(const QString& sha256Hex, QString* why) {
    // A missing partial file and a digest mismatch both discard and report the same reason.
    if (!HasPartial() || !FileHasSha256(PartialPath(), sha256Hex)) {
        Discard();
        if (why)
            *why = QStringLiteral("deleted: the file's SHA-256 is not the one offered");
        return std::nullopt;
    }
    // For "app.tar.gz" the base is "app" and the suffix ".tar.gz", so the second try is "app
    // (1).tar.gz". For ".profile" completeBaseName is empty, so the base is the whole name with no
    // suffix, giving ".profile (1)".
    const QFileInfo name(FName);
    const QString base = name.completeBaseName().isEmpty() ? FName : name.completeBaseName();
    const QString suffix = name.completeBaseName().isEmpty() || name.suffix().isEmpty()
                               ? QString()
                               : "." + name.completeSuffix();
    QDir folder(FFolder);
    // At most 1000 names are tried: the plain name, then "base (1)" up to "base (999)".
    for (int n = 0; n < 1000; ++n) {
        const QString candidate =
            folder.filePath(n == 0 ? FName : QString("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        // rename never replaces an existing file; a name taken meanwhile tries the next one.
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink() &&
            QFile::rename(PartialPath(), candidate))
            return candidate;
    }
    // When no name could be used, the partial file is removed so that no unchecked download stays
    // behind.
    Discard();
    if (why)
        *why = "The download could not be given a name in " + FFolder;
    return std::nullopt;
}
