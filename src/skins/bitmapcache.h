#pragma once
// Downloaded pictures (station buttons) kept on disk and in memory: each is fetched once over
// HTTP, one download at a time in the order asked, and loaded from its file on later runs.

#include "net/HttpProt.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>

struct TCachedBitmap {
    QString Name, Address;
    int Tag = 0;
    std::shared_ptr<QImage> Bitmap; // empty when not loaded
    int Attempts = 0;
};

class TBitmapCache : public QObject {
    Q_OBJECT
public:
    // `folder` is created when missing.
    explicit TBitmapCache(const QString& folder, QObject* parent = nullptr);
    ~TBitmapCache() override;

    // The picture, or null when it is not there (yet). A missing one is queued for download.
    const QImage* GetBitmap(const QString& name, int tag, const QString& address);

    std::function<void(TBitmapCache*, THttpCli&)> OnBeforeGet;
    std::function<void(TBitmapCache*, const TCachedBitmap&)> OnLoaded;

    // Requests that end without a document are tried this often before giving up for the run.
    static constexpr int MaxAttempts = 3;
    // A bigger answer is not a station button: it is dropped, and nothing of it kept.
    static constexpr qint64 MaxPictureBytes = 256 << 10;
    int QueueLength() const { return int(FQueue.size()); }

private:
    void StartNext();
    static bool IsSafeName(const QString& name);
    std::shared_ptr<QImage> LoadFile(const QString& path);

    QString FFolder;
    std::map<QString, TCachedBitmap> FCached;
    std::deque<TCachedBitmap> FQueue;
    THttpCli FHttp;
    std::unique_ptr<QFile> FStream;
    // Receives the picture when its file cannot be created: it is then kept in memory only.
    std::unique_ptr<QBuffer> FMemory;
    bool FGotDocument = false;
};
