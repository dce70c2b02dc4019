#pragma once
// ICY streams (SHOUTcast/Icecast with "Icy-MetaData: 1"): every `icy-metaint` bytes of audio a
// length byte (times 16) and a metadata block such as "StreamTitle='Artist - Song';".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The StreamTitle value of a metadata block ("StreamTitle='Artist - Song';StreamUrl='';"),
// UTF-8 or else Latin-1, fit for one line; "" when there is none.
QString StreamTitleOf(QByteArrayView block);
// A title fit for one line of text: control characters become blanks, the ends are trimmed.
QString CleanTitle(QString title);

// Takes the metadata blocks out of an ICY stream: bytes in, in any pieces; the audio and the
// titles of the blocks out.
class TIcyMetaStripper {
public:
    // `metaInt` 0: the stream has no metadata; every byte is audio.
    explicit TIcyMetaStripper(int metaInt) : FMetaInt(metaInt), FUntilMeta(metaInt) {}
    struct TOut {
        QByteArray Audio;
        QStringList Titles; // of the blocks completed in this piece, in order
    };
    TOut Feed(QByteArrayView bytes);

private:
    int FMetaInt;
    int FUntilMeta;     // audio bytes before the next length byte
    int FMetaLeft = -1; // bytes of the current block still to come; -1: in audio
    QByteArray FBlock;
};
