#include "listdecompress.h"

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

} // namespace

QByteArray DecompressList(const QByteArray& document, qsizetype maxOutput) {
    if (document.size() < 10)
        return document;
    const auto b0 = static_cast<unsigned char>(document[0]);
    const auto b1 = static_cast<unsigned char>(document[1]);
    const bool gzip = b0 == 0x1F && b1 == 0x8B;
    // Plain text never holds a NUL; compressed data nearly always does, but a short
    // compressed list may not, so a valid zlib header also counts.
    const bool zlibHeader = (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
    if (!gzip && !zlibHeader && !std::memchr(document.constData(), 0, size_t(document.size())))
        return document;

    const qsizetype skip = gzip ? GzipHeaderLength(document) : 0;

    z_stream z{};
    if (inflateInit2(&z, gzip ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        return document;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(document.constData() + skip));
    z.avail_in = uInt(document.size() - skip);

    const qsizetype inSize = document.size() - skip;
    const qsizetype growth = ((inSize + 255) / 256) * 256;
    QByteArray out;
    out.resize(qMin(maxOutput, inSize * 4));
    qsizetype produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= maxOutput)
                break; // the cap: keep what came
            // Grow by at least half again, so a high ratio does not mean many copies.
            out.resize(qMin(maxOutput, out.size() + qMax(growth, out.size() / 2)));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = uInt(out.size() - produced);
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (rc == Z_STREAM_END || rc != Z_OK)
            break; // an error keeps what was inflated before it
        if (z.avail_in == 0)
            break; // the data ran out (a list cut short)
    }
    inflateEnd(&z);
    if (produced == 0)
        return document;
    out.truncate(produced);
    const qsizetype nul = out.indexOf('\0');
    if (nul >= 0)
        out.truncate(nul);
    return out;
}
