/*
 * Splits an ICY stream into audio bytes and stream titles. Feed keeps its place across calls in
 * FUntilMeta, FMetaLeft and FBlock, so a metadata block that arrives over several reads is
 * gathered whole. StreamTitleOf takes the title out of each whole block, and CleanTitle then
 * tidies it.
 */
#include "icymeta.h"

// Control characters become spaces before the trim, so a title that holds only them comes out
// empty.
QString CleanTitle(QString title) {
    for (QChar& c : title)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return title.trimmed();
}

QString StreamTitleOf(QByteArrayView block) {
    static constexpr QByteArrayView Key = "StreamTitle='";
    const qsizetype at = block.indexOf(Key);
    if (at < 0)
        return {};
    const qsizetype start = at + Key.size();
    // The value ends at "';" (a title may hold a quote of its own), or at the block's end.
    qsizetype end = block.indexOf("';", start);
    if (end < 0) {
        end = block.size();
        // With no "';", trailing NUL padding and a closing quote are cut off.
        while (end > start && (block[end - 1] == '\0' || block[end - 1] == '\''))
            --end;
    }
    QByteArrayView value = block.sliced(start, end - start);
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value = value.first(nul);
    const QString utf8 = QString::fromUtf8(value);
    // Many stations still send Latin-1 titles.
    const bool valid = !utf8.contains(QChar::ReplacementCharacter);
    return CleanTitle(valid ? utf8 : QString::fromLatin1(value));
}

TIcyMetaStripper::TOut TIcyMetaStripper::Feed(QByteArrayView bytes) {
    TOut out;
    // Without a metadata interval, every byte is audio.
    if (FMetaInt <= 0) {
        out.Audio = bytes.toByteArray();
        return out;
    }
    out.Audio.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A negative FMetaLeft means audio is being copied, with FUntilMeta bytes left before the
        // next length byte.
        if (FMetaLeft < 0 && FUntilMeta > 0) {
            const qsizetype n = qMin<qsizetype>(FUntilMeta, bytes.size() - at);
            out.Audio.append(bytes.sliced(at, n));
            at += n;
            FUntilMeta -= int(n);
        } else if (FMetaLeft < 0) {
            // A length byte of 2 means a block of 32 bytes. A 0 gives an empty block, which is
            // ended below at once.
            FMetaLeft = uint8_t(bytes[at++]) * 16; // the length byte
            FBlock.clear();
        } else {
            const qsizetype n = qMin<qsizetype>(FMetaLeft, bytes.size() - at);
            FBlock.append(bytes.sliced(at, n));
            at += n;
            FMetaLeft -= int(n);
        }
        // Each finished block is searched for a title, and then FMetaInt audio bytes come before
        // the next length byte.
        if (FMetaLeft == 0) {
            if (const QString title = StreamTitleOf(FBlock); !title.isEmpty())
                out.Titles << title;
            FMetaLeft = -1;
            FUntilMeta = FMetaInt;
        }
    }
    return out;
}
