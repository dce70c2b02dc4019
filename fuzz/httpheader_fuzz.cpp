// A web server's answer head as the HTTP client takes it: split into lines under the length
// limits, and a redirection's location resolved against the current address.

#include "fuzzinput.h"
#include "net/httpparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    THttpLineSplitter lines;
    QByteArray line;
    for (QByteArrayView chunk = in.Chunk(); !chunk.isEmpty(); chunk = in.Chunk()) {
        lines.Feed(chunk);
        for (;;) {
            const THttpLineSplitter::TResult r = lines.Next(line);
            if (r != THttpLineSplitter::TResult::Line)
                break;
            const QString text = QString::fromLatin1(line);
            const qsizetype colon = text.indexOf(':');
            if (colon >= 0 && text.left(colon).compare("location", Qt::CaseInsensitive) == 0) {
                const QString target =
                    ResolveLocation("http://127.0.0.1:8740/dir/list?x=1", text.mid(colon + 1));
                (void)DocumentNameOf(target, "text/html");
                (void)ParseHttpUrl(target);
            }
        }
    }
    (void)lines.TakeRest();
    return 0;
}
