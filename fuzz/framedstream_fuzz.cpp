// A "Windows Audio" station: its response head examined line by line, then its framed body
// in any pieces.

#include "fuzzinput.h"
#include "player/framedstream.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const int headLength = in.Byte() * 4;
    const QByteArrayView rest = in.Rest();
    const QByteArrayView head = rest.first(std::min<qsizetype>(headLength, rest.size()));
    (void)ExamineStreamHeader(QString::fromLatin1(head).split('\n'));
    (void)ReadWaveFormat(head.toByteArray());
    TFuzzInput body(reinterpret_cast<const uint8_t*>(rest.data() + head.size()),
                    size_t(rest.size() - head.size()));
    TFramedStreamReader reader(64 + headLength);
    for (QByteArrayView chunk = body.Chunk(); !chunk.isEmpty(); chunk = body.Chunk())
        if (reader.Feed(chunk).Audio.size() > 0 && (chunk.front() & 1))
            reader.StopPlaying();
    return 0;
}
