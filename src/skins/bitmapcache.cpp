/*
 * Caches station button pictures by name, both in a folder and in a map. GetBitmap answers from
 * the map, then from a file already in the folder, and otherwise appends a request to a queue;
 * StartNext sends the front request whenever the single HTTP client is ready. The client's
 * callbacks write the body to the picture's file, or to a memory buffer when the file cannot be
 * made. When the document ends they pop the front entry into the map, and on each return to Ready
 * they either count a failed attempt or move on. An entry in the map with no picture stops further
 * requests for that name until the object is rebuilt.
 */
#include "bitmapcache.h"

#include "core/trace.h"

#include <QDir>
#include <QRegularExpression>

TBitmapCache::TBitmapCache(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder.endsWith('/') ? folder : folder + "/") {
    QDir().mkpath(FFolder);
    // A station button is a few KiB: a bigger answer is not a button and is not kept.
    FHttp.MaxBodyBytes = MaxPictureBytes;
    FHttp.OnDocBegin = [this](THttpCli* h) {
        if (FQueue.empty()) {
            ConsoleWrite("bitmap queue was empty on data", ErrOut);
            return;
        }
        FGotDocument = true;
        // The file is named after the front entry: downloads run one at a time, so the document
        // being received always belongs to FQueue.front().
        FStream = std::make_unique<QFile>(FFolder + FQueue.front().Name);
        if (FStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            h->ReceiveStream = FStream.get();
            return;
        }
        ConsoleWrite(QString("cannot create %1: %2; the picture is kept in memory only")
                         .arg(FStream->fileName(), FStream->errorString()),
                     ErrOut);
        FStream.reset();
        FMemory = std::make_unique<QBuffer>();
        FMemory->open(QIODevice::WriteOnly);
        h->ReceiveStream = FMemory.get();
    };
    FHttp.OnDocEnd = [this](THttpCli* h) {
        h->ReceiveStream = nullptr;
        if (FQueue.empty()) {
            ConsoleWrite("bitmap queue was empty on data end", ErrOut);
            return;
        }
        TCachedBitmap entry = std::move(FQueue.front());
        FQueue.pop_front();
        if (h->Truncated) {
            ConsoleWrite(QString("%1 is larger than %2 KiB: not kept")
                             .arg(entry.Address)
                             .arg(MaxPictureBytes >> 10),
                         ErrOut);
            if (FStream) {
                FStream->close();
                FStream->remove();
            }
            FStream.reset();
            FMemory.reset();
        } else if (FStream) {
            FStream->close();
            FStream.reset();
            // A file that does not load as a picture is deleted by LoadFile, so the name is
            // fetched again on a later run; this run keeps the entry with no picture.
            entry.Bitmap = LoadFile(FFolder + entry.Name);
        } else if (FMemory) {
            auto image = std::make_shared<QImage>();
            if (image->loadFromData(FMemory->data()) && !image->isNull())
                entry.Bitmap = std::move(image);
            FMemory.reset();
        }
        // The name is copied first because entry is moved into the map; OnLoaded gets the stored
        // copy.
        const QString name = entry.Name;
        FCached[name] = std::move(entry);
        if (OnLoaded)
            OnLoaded(this, FCached[name]);
    };
    FHttp.OnStateChange = [this](THttpCli* h) {
        if (h->State() != httpReady)
            return;
        // FGotDocument is false only when a request reached Ready without OnDocBegin. With
        // MaxAttempts 3, the third such end moves the entry into the map with no picture. After a
        // document, OnDocEnd has already popped the entry, so only StartNext runs.
        if (!FGotDocument && !FQueue.empty() && ++FQueue.front().Attempts >= MaxAttempts) {
            // Given up for this run; a later run asks again.
            TCachedBitmap entry = std::move(FQueue.front());
            FQueue.pop_front();
            FCached[entry.Name] = std::move(entry);
        }
        StartNext();
    };
}

TBitmapCache::~TBitmapCache() {
    // Members are destroyed in reverse order, so FStream and FMemory go before FHttp; clearing
    // ReceiveStream keeps the client from holding a pointer to a freed stream, and clearing
    // OnStateChange keeps its handler from starting a new request.
    FHttp.OnStateChange = nullptr;
    FHttp.ReceiveStream = nullptr;
}

bool TBitmapCache::IsSafeName(const QString& name) {
    // Example: "btn_12.gif" passes, while "a/b.gif" (a slash) and "x..gif" fail, so a name can
    // only point at a file directly in the folder.
    static const QRegularExpression safe("^[A-Za-z0-9_.-]{1,128}$");
    return safe.match(name).hasMatch() && !name.contains("..");
}

std::shared_ptr<QImage> TBitmapCache::LoadFile(const QString& path) {
    auto image = std::make_shared<QImage>();
    if (!image->load(path) || image->isNull()) {
        QFile::remove(path); // not a readable picture (an error page, say)
        return nullptr;
    }
    return image;
}

const QImage* TBitmapCache::GetBitmap(const QString& name, int tag, const QString& address) {
    if (const auto it = FCached.find(name); it != FCached.end())
        return it->second.Bitmap.get();
    // A name that is already waiting is not queued twice; it stays null until its download ends.
    for (const TCachedBitmap& queued : FQueue)
        if (queued.Name == name)
            return nullptr;
    if (!IsSafeName(name))
        return nullptr; // never a path outside the folder
    const QString path = FFolder + name;
    if (QFile::exists(path)) {
        // The entry is stored even when LoadFile fails and removes the file, so an unreadable file
        // is read at most once per run.
        TCachedBitmap entry{name, address, tag, LoadFile(path), 0};
        const QImage* image = entry.Bitmap.get();
        FCached[name] = std::move(entry);
        return image;
    }
    FQueue.push_back({name, address, tag, nullptr, 0});
    StartNext();
    return nullptr;
}

void TBitmapCache::StartNext() {
    if (FHttp.State() != httpReady || FQueue.empty())
        return;
    // Cleared before every request so that OnStateChange can tell a request that ended with a
    // document from one that did not.
    FGotDocument = false;
    if (OnBeforeGet)
        OnBeforeGet(this, FHttp);
    FHttp.URL = FQueue.front().Address;
    try {
        FHttp.GetAsync();
    } catch (const EError&) {
        // busy: the change to Ready starts it
    }
}
