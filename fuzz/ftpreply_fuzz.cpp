// FTP control replies and mirror addresses: reply lines, passive ports, sizes, and the parts
// of a mirror address with the file name a download would get.

#include "net/ftpreply.h"
#include "service/updateoffer.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ParseFtpReplyLine(line);
    (void)PassivePort(line);
    (void)SizeOf(line);
    const TDLInfo mirror = ParseMirrorAddress(QString::fromUtf8(line));
    const QString name = DownloadFileName(mirror.Path);
    if (name.contains(u'/') || name == QLatin1String("..") || name.isEmpty())
        __builtin_trap(); // a download name must stay inside its folder
    return 0;
}
