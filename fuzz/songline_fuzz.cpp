// A line of the song channel as the program reads it: its values, and the What's Playing
// list and notify-list check that take it.

#include "alerts/notifylist.h"
#include "alerts/whatsplaying.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TSongLine line = ParseSongLine(text);
    static TWhatsPlayingModel model;
    model.Add(line);
    model.Tick(5);
    if (model.rowCount() > 0)
        (void)model.data(model.index(0, TWhatsPlayingModel::StartedColumn), Qt::DisplayRole);
    TNotifyList list(QString{});
    list.SetEntries({QStringLiteral("queen"), line.Title});
    (void)AlertFor(list, TNotifyOptions{}, line.Song, line.BitrateValue(), 48);
    return 0;
}
