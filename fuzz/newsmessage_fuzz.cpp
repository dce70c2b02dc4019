// A message-of-the-day reply as the program reads it: its header, the settings it pushes, and
// its body as rich text.

#include "service/motd.h"
#include "service/rtftext.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const TMotdReply reply = ParseMotdReply(text);
    bool update = false;
    (void)PushedSettings(reply.Header, &update);
    (void)RtfToHtml(text);
    return 0;
}
