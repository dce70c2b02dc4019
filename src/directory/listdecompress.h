#pragma once
// Decompression of a received station list: zlib data, gzip data (its header skipped), or
// plain text (no NUL byte) used as it is. Output is capped so a hostile list cannot exhaust
// memory; whatever inflated before an error or the cap is used. The work can be done in
// slices so that a large list does not hold the event loop.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// 256 MiB of list text: about a million stations.
constexpr qsizetype MaxInflatedListSize = qsizetype(256) << 20;

class TListDecompressor {
public:
    // With `inPlace`, the output buffer is made once at its largest size and never moves, so
    // the text can be read while it grows.
    explicit TListDecompressor(QByteArray document, qsizetype maxOutput = MaxInflatedListSize,
                               bool inPlace = false);
    ~TListDecompressor();
    TListDecompressor(const TListDecompressor&) = delete;
    TListDecompressor& operator=(const TListDecompressor&) = delete;

    // Inflates for about `budgetMs` milliseconds; true once finished.
    bool Step(int budgetMs);
    // The document to parse: the inflated text cut at its first NUL, or the document unchanged
    // when it is plain, too short, or nothing could be inflated.
    QByteArray TakeResult();
    // The text so far (before TakeResult): the inflated bytes, or the document itself once it
    // turned out not to inflate. Not cut at a NUL.
    const char* Text() const;
    qsizetype TextSize() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// All at once.
QByteArray DecompressList(const QByteArray& document, qsizetype maxOutput = MaxInflatedListSize);

// A list inflated on a worker thread while the UI thread reads the text that has come so far.
// Both threads hold it; the reader drops it after Cancel. Bytes below Available() are final.
class TInflatingText {
public:
    explicit TInflatingText(QByteArray document, qsizetype maxOutput = MaxInflatedListSize);
    ~TInflatingText();
    TInflatingText(const TInflatingText&) = delete;
    TInflatingText& operator=(const TInflatingText&) = delete;

    // On the worker: inflates to the end, the cap, an error or a cancel.
    void Run();
    void Cancel() { FCancelled = true; }

    // Read Complete first: Available() is then the whole text.
    bool Complete() const { return FComplete.load(std::memory_order_acquire); }
    qsizetype Available() const { return FAvailable.load(std::memory_order_acquire); }
    struct TProgress {
        qsizetype Available;
        bool Complete;
    };
    // Both, read in that order.
    TProgress Progress() const {
        const bool complete = Complete();
        return {Available(), complete};
    }
    const char* Data() const { return FData.load(std::memory_order_acquire); }
    // Waits up to `ms` until more than `than` bytes are readable or the text is complete;
    // true when so.
    bool WaitForMore(qsizetype than, int ms);

private:
    void Publish(bool complete);

    TListDecompressor FInflater;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FComplete{false};
    std::atomic<qsizetype> FAvailable{0};
    std::atomic<const char*> FData{nullptr};
    std::mutex FLock;
    std::condition_variable FMore;
};
