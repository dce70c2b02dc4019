#pragma once
// The shop address for "Buy this CD": the song title cleaned of its track number and artist,
// put into the shop's search address template.

#include <QString>

// "1. Artist - Title" -> "Title": a leading track number ("1.", "12.") goes; after the last
// "-", when what follows it is long enough to be a title, only that part is kept.
QString FixSongName(const QString& title);
// The template's first "%CD%" replaced by the cleaned song, or the song appended.
QString BuyCDAddress(const QString& addressTemplate, const QString& song);
