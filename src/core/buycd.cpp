/*
 * Cleans a song title of a one-digit track number and of what comes before its last long dash
 * part, then puts it into a shop address template.
 */
#include "buycd.h"

#include "text.h"
#include "trace.h"

QString FixSongName(const QString& title) {
    Trace("FixSongName Starting with " + title);
    QString result = title;
    const qsizetype dot = result.indexOf('.');
    // An empty prefix is no number, and "12." is not stripped.
    if (dot == 0 || dot == 1) {
        bool number = false;
        result.left(dot).toInt(&number);
        if (number)
            result.remove(0, dot + 1);
    }
    // " Artist - Title" has its dash at 8 and size 15; 7 > 5, so " Title" is kept and trimmed. A
    // tail like "- Mix" (5) is not cut.
    if (const qsizetype dash = result.lastIndexOf('-'); dash >= 0 && result.size() - dash > 5) {
        result = TrimControlChars(result.mid(dash + 1));
    }
    Trace("Results :" + result);
    return result;
}

QString BuyCDAddress(const QString& addressTemplate, const QString& song) {
    const QString cleaned = FixSongName(song);
    QString address = addressTemplate;
    // Only the first "%CD%" is replaced.
    if (const qsizetype at = address.indexOf("%CD%"); at >= 0)
        address.replace(at, 4, cleaned);
    else
        address += cleaned;
    return address;
}
