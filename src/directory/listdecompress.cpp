#include "listdecompress.h"

#include <QElapsedTimer>
#include <chrono>
#include <cstring>
#include <zlib.h>

namespace {

// Length of a gzip header (RFC 1952): 10 bytes, plus the optional fields its flags announce.
qsizetype GzipHeaderLength(const QByteArray& d) {
    const auto flags = static_cast<unsigned char>(d[3]);
    qsizetype pos = 10;
    if (flags & 0x04) { // FEXTRA
        if (pos + 2 > d.size())
            return 10;
        pos += 2 +
               (static_cast<unsigned char>(d[pos]) | (static_cast<unsigned char>(d[pos + 1]) << 8));
    }
    for (int field : {0x08, 0x10}) { // FNAME, FCOMMENT: NUL-terminated
        if (!(flags & field))
            continue;
        const qsizetype nul = pos < d.size() ? d.indexOf('\0', pos) : -1;
        if (nul < 0)
            return 10;
        pos = nul + 1;
    }
    if (flags & 0x02) // FHCRC
        pos += 2;
    return pos <= d.size() ? pos : 10;
}

// Inflate a slice of at most this many output bytes between time checks.
constexpr qsizetype SliceBytes = 256 * 1024;

} // namespace

struct TListDecompressor::TState {
    QByteArray Document;
    qsizetype MaxOutput;
    bool Inflating = false;
    bool Done = false;
    z_stream Z{};
    QByteArray Out;
    qsizetype Produced = 0;
    qsizetype Growth = 0;
    bool InPlace = false; // the output buffer never moves
};

TListDecompressor::TListDecompressor(QByteArray document, qsizetype maxOutput, bool inPlace)
    : F(std::make_unique<TState>()) {
    F->Document = std::move(document);
    F->MaxOutput = maxOutput;
    F->InPlace = inPlace;
    const QByteArray& d = F->Document;
    if (d.size() < 10) {
        F->Done = true;
        return;
    }
    const auto b0 = static_cast<unsigned char>(d[0]);
    const auto b1 = static_cast<unsigned char>(d[1]);
    const bool gzip = b0 == 0x1F && b1 == 0x8B;
    // Plain text never holds a NUL; compressed data nearly always does, but a short
    // compressed list may not, so a valid zlib header also counts.
    const bool zlibHeader = (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
    if (!gzip && !zlibHeader && !std::memchr(d.constData(), 0, size_t(d.size()))) {
        F->Done = true;
        return;
    }
    const qsizetype skip = gzip ? GzipHeaderLength(d) : 0;
    if (inflateInit2(&F->Z, gzip ? -MAX_WBITS : MAX_WBITS) != Z_OK) {
        F->Done = true;
        return;
    }
    F->Inflating = true;
    F->Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.constData() + skip));
    F->Z.avail_in = uInt(d.size() - skip);
    const qsizetype inSize = d.size() - skip;
    F->Growth = ((inSize + 255) / 256) * 256;
    // In place: room for the most deflate can expand to (about 1032 to 1); pages no byte is
    // written to are never touched.
    F->Out = QByteArray(qMin(maxOutput, inPlace ? inSize * 1032 + 64 * 1024 : inSize * 4),
                        Qt::Uninitialized);
}

TListDecompressor::~TListDecompressor() {
    if (F->Inflating)
        inflateEnd(&F->Z);
}

bool TListDecompressor::Step(int budgetMs) {
    if (F->Done)
        return true;
    QElapsedTimer clock;
    clock.start();
    TState& s = *F;
    for (;;) {
        if (s.Produced == s.Out.size()) {
            if (s.Out.size() >= s.MaxOutput || s.InPlace)
                break; // the cap: keep what came
            // Grow by at least half again, so a high ratio does not mean many copies.
            s.Out.resize(qMin(s.MaxOutput, s.Out.size() + qMax(s.Growth, s.Out.size() / 2)));
        }
        s.Z.next_out = reinterpret_cast<Bytef*>(s.Out.data() + s.Produced);
        s.Z.avail_out = uInt(qMin(s.Out.size() - s.Produced, SliceBytes));
        const uInt before = s.Z.avail_out;
        const int rc = inflate(&s.Z, Z_NO_FLUSH);
        s.Produced += before - s.Z.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR) || s.Z.avail_in == 0)
            break; // the end, an error (what came before stays), or data that ran out
        if (rc == Z_BUF_ERROR && s.Z.avail_out != 0)
            break;
        if (clock.elapsed() >= budgetMs)
            return false;
    }
    inflateEnd(&s.Z);
    s.Inflating = false;
    s.Done = true;
    return true;
}

QByteArray TListDecompressor::TakeResult() {
    while (!Step(1000))
        ;
    TState& s = *F;
    if (s.Produced == 0)
        return std::move(s.Document);
    QByteArray out = std::move(s.Out);
    out.truncate(s.Produced);
    const qsizetype nul = out.indexOf('\0');
    if (nul >= 0)
        out.truncate(nul);
    return out;
}

const char* TListDecompressor::Text() const {
    return F->Produced > 0 || !F->Done ? F->Out.constData() : F->Document.constData();
}

qsizetype TListDecompressor::TextSize() const {
    return F->Produced > 0 || !F->Done ? F->Produced : F->Document.size();
}

TInflatingText::TInflatingText(QByteArray document, qsizetype maxOutput)
    : FInflater(std::move(document), maxOutput, true) {}

TInflatingText::~TInflatingText() = default;

void TInflatingText::Run() {
    // A step of no time is one slice of output: the reader sees the text grow slice by slice.
    while (!FInflater.Step(0)) {
        if (FCancelled)
            break;
        Publish(false);
    }
    Publish(true);
}

void TInflatingText::Publish(bool complete) {
    {
        std::lock_guard lock(FLock);
        FData.store(FInflater.Text(), std::memory_order_release);
        FAvailable.store(FInflater.TextSize(), std::memory_order_release);
        FComplete.store(complete, std::memory_order_release);
    }
    FMore.notify_all();
}

bool TInflatingText::WaitForMore(qsizetype than, int ms) {
    std::unique_lock lock(FLock);
    return FMore.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)),
                          [&] { return Complete() || Available() > than; });
}

QByteArray DecompressList(const QByteArray& document, qsizetype maxOutput) {
    TListDecompressor d(document, maxOutput);
    return d.TakeResult();
}
