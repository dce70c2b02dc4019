#pragma once
// Rich text format to Qt rich text (HTML): the subset a news message uses. Paragraphs and line
// breaks, bold, italic, underline, the colour table and colours, font sizes, links (HYPERLINK
// fields), escaped characters, \'hh bytes (Windows-1252) and \u characters. Destinations that
// hold no text (font table, style sheet, pictures, "\*" groups and the like) are skipped;
// unknown control words are dropped, never shown. Pure, and bounded on any input.

#include <QByteArrayView>
#include <QString>

QString RtfToHtml(QByteArrayView rtf);
