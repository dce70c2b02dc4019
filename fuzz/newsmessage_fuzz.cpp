// A message-of-the-day reply as the program reads it: its header, the settings it pushes, and
// its body as rich text.

#include "service/motd.h"
#include "service/rtftext.h"

#include <QByteArray>
#include <QSet>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const TMotdReply reply = ParseMotdReply(text);
    const TPushedSettings pushed = PushedSettings(reply.Header);
    // Only names the program reads are ever taken, each once.
    QSet<QString> names;
    for (const TPushedSetting& s : pushed.Accepted)
        if (names.contains(s.Name) || s.Name.contains(u'<'))
            __builtin_trap();
        else
            names.insert(s.Name);
    (void)RtfToHtml(text);
    return 0;
}
