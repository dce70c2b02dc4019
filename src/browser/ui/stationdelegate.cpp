/*
 * Paints station rows two text lines high. The name column shows an optional button bitmap, the
 * caption, and the song in bold followed by the genre. In Advanced mode the other columns show
 * text with a dot or listener box. Otherwise they show drawn graphics: a coloured speed bar, a
 * listener box and notes for quality. The placeholder row falls back to default painting.
 */
#include "stationdelegate.h"

#include "browser/stationmodel.h"
#include "skins/bitmapcache.h"
#include "skins/colours.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

namespace {

// Colour stops of the ramp; entries between stops are interpolated once, into the table.
const QRgb* Ramp() {
    // The table is built once, on first use, by linear interpolation between neighbouring stops,
    // and the shared ends of each span get the same colour. For example, entry 10 lies between
    // stops 4 (0xFF0000) and 16 (0xFF7B00). With t = 0.5, green is lround(61.5) = 62, giving
    // 0xFF3E00.
    static QRgb table[64];
    static bool built = false;
    if (!built) {
        struct Stop {
            int at;
            QRgb colour;
        } stops[] = {{0, 0xFF0000},  {4, 0xFF0000},  {16, 0xFF7B00}, {24, 0xFFD600},
                     {29, 0xFFFF00}, {34, 0xFFFF00}, {40, 0xCEFF00}, {48, 0x73FF00},
                     {56, 0x21FF00}, {59, 0x00FF00}, {63, 0x00FF00}};
        for (size_t s = 0; s + 1 < std::size(stops); ++s)
            for (int i = stops[s].at; i <= stops[s + 1].at; ++i) {
                const double t = stops[s + 1].at == stops[s].at
                                     ? 0
                                     : double(i - stops[s].at) / (stops[s + 1].at - stops[s].at);
                const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
                const QRgb a = stops[s].colour, b = stops[s + 1].colour;
                table[i] =
                    qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
            }
        built = true;
    }
    return table;
}

// The list's small icons, drawn rather than loaded: dots, listener boxes and notes.
void DrawDot(QPainter& p, const QPoint& at, QColor colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    // A 10-pixel circle inset by 3, centred in a 16-pixel cell.
    p.drawEllipse(QRect(at + QPoint(3, 3), QSize(10, 10)));
    p.restore();
}

// A 12-pixel box inset by 2. Half fill colours only the lower half of the inner area.
void DrawListenerBox(QPainter& p, const QPoint& at, int fill) { // 0 empty, 1 half, 2 full
    p.save();
    const QRect box(at + QPoint(2, 2), QSize(12, 12));
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(box);
    if (fill > 0) {
        QRect inner = box.adjusted(2, 2, -1, -1);
        if (fill == 1)
            inner.setTop(inner.top() + inner.height() / 2);
        p.fillRect(inner, QColor(0, 0, 160));
    }
    p.restore();
}

// Draws a note head with a stem and a short flag, in red or black.
void DrawNote(QPainter& p, const QPoint& at, bool red) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = red ? QColor(0xFF, 0, 0) : QColor(0, 0, 0);
    p.setPen(QPen(c, 1.5));
    p.setBrush(c);
    p.drawEllipse(QRectF(at.x() + 3, at.y() + 9, 6, 5));
    p.drawLine(QPointF(at.x() + 8.5, at.y() + 11), QPointF(at.x() + 8.5, at.y() + 2));
    p.drawLine(QPointF(at.x() + 8.5, at.y() + 2), QPointF(at.x() + 12.5, at.y() + 5));
    p.restore();
}

} // namespace

QRgb SpeedRampColour(int level) {
    // Levels outside 0 to 63 are clamped, so -5 uses entry 0 and 100 uses entry 63.
    return Ramp()[qBound(0, level, 63)] | 0xFF000000;
}

// For example, "250" gives 1, "251" gives 2 and "600" gives 3. An empty or non-numeric text also
// gives 3.
int PingIconFor(const QString& pingText) {
    bool ok = false;
    const int ping = pingText.toInt(&ok);
    if (!ok)
        return 3; // not a number counts as 9999
    return ping <= 250 ? 1 : ping <= 500 ? 2 : 3;
}

// For example, a full width of 56 at level 10 is 8.75, which gives 9. A full width of 20 at level
// 8 is exactly 2.5, which gives 2. Level 0 still draws 1 pixel.
int SpeedBarWidth(int fullWidth, int level) {
    const double exact = double(fullWidth) * level / 64.0;
    return qMax(1, int(std::nearbyint(exact))); // the default rounding mode: halves to even
}

TStationDelegate::TStationDelegate(TStationListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model) {}

int TStationDelegate::RowBaseHeight(const QStyleOptionViewItem& option) const {
    // At least 16 pixels, so the 16-pixel icons fit on one line.
    return qMax(option.fontMetrics.height() + 2, 16);
}

QSize TStationDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Every row is two base lines high: caption and song or genre in the name column, and one
    // centred line elsewhere.
    s.setHeight(2 * RowBaseHeight(option));
    return s;
}

void TStationDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const TSCServer* station = FModel.Station(index.row());
    // A null station means the placeholder row, painted as plain text.
    if (!station) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    p->save();
    const int base = RowBaseHeight(option);
    const bool selected = option.state & QStyle::State_Selected;
    QRect r = option.rect;
    QColor text;
    if (selected) {
        p->fillRect(r, option.palette.highlight());
        text = option.palette.highlightedText().color();
    } else if (index.row() % 2 == 1) {
        p->fillRect(r, Qt::white);
        text = Qt::black;
    } else {
        p->fillRect(r, WinColour(AltLineColour));
        text = WinColour(AltLineFontColour);
    }
    const std::optional<TColumnKind> column = FModel.ColumnKind(index.column());
    // With no column kind, only the background is painted.
    if (!column) {
        p->restore();
        return;
    }
    const TColumnKind kind = *column;
    const QString cell = FModel.Texts(index.row()).value(index.column());
    p->setPen(text);

    if (kind == TColumnKind::Name) {
        // Favourites are green only when not selected, so the highlight text colour stays
        // readable.
        if (!selected && IsFavorite && IsFavorite(*station))
            p->setPen(QColor(0x00, 0x80, 0x00));
        if (!station->ButtonName.isEmpty() && Bitmaps) {
            const QString name = station->ButtonName + ".bmp";
            if (const QImage* image = Bitmaps->GetBitmap(name, 1, ButtonFolder + name)) {
                // Each paint converts a copy of the bitmap and clears magenta pixels to fully
                // transparent, so the cached image is left unchanged.
                QImage masked = image->convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < masked.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
                    for (int x = 0; x < masked.width(); ++x)
                        if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                            line[x] = 0; // magenta is transparent
                }
                p->drawImage(r.topLeft(), masked);
                // The caption and second line start after the bitmap.
                r.setLeft(r.left() + masked.width());
            }
        }
        const QFontMetrics fm(option.font);
        p->setFont(option.font);
        // Text that does not fit ends in an ellipsis rather than being cut off.
        const int width = r.width() - 3;
        p->drawText(QRect(r.left() + 3, r.top(), width, base), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(cell, Qt::ElideRight, width));
        const QRect second(r.left() + 3, r.top() + base, width, base);
        const QString genre = " [" + station->Genre + "]";
        if (!station->SongTitle.isEmpty()) {
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            // The song keeps what room the genre leaves; a very narrow column shows the song.
            const int genreWidth = fm.horizontalAdvance(genre) + 3;
            // For example, a width of 200 and a genre of 60 leaves 140 for the song, which is more
            // than half. With a width of 100, the 40 left is not more than 50, so the song gets
            // all 100 and the genre may get none.
            const int songRoom = width - genreWidth > width / 2 ? width - genreWidth : width;
            const QString song =
                QFontMetrics(bold).elidedText(station->SongTitle, Qt::ElideRight, songRoom);
            p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, song);
            const int w = QFontMetrics(bold).horizontalAdvance(song);
            p->setFont(option.font);
            // The genre starts 3 pixels after the song's elided width and takes what is left,
            // never less than zero.
            p->drawText(second.adjusted(w + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(genre, Qt::ElideRight, qMax(0, width - w - 3)));
        } else {
            p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(genre, Qt::ElideRight, width));
        }
        p->restore();
        return;
    }

    // Moving down half a base line centres the single line of these columns in the two-line row.
    r.setTop(r.top() + base / 2);
    const QRect line(r.left(), r.top(), r.width(), base);
    // In Advanced mode, a bitrate above ConnectionCapacity is red. The listener cell is left blank
    // for stream types other than 0.
    if (Advanced) {
        if (kind == TColumnKind::Bitrate && station->Bitrate > ConnectionCapacity)
            p->setPen(QColor(0xFF, 0, 0));
        if (kind == TColumnKind::Listeners && station->StreamType != 0) {
            p->restore();
            return;
        }
        if (kind == TColumnKind::Ping) {
            const int icon = PingIconFor(cell);
            DrawDot(*p, line.topLeft(),
                    icon == 1   ? QColor(0, 200, 0)
                    : icon == 2 ? QColor(240, 220, 0)
                                : QColor(230, 0, 0));
            p->drawText(line.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, cell);
        } else if (kind == TColumnKind::Listeners) {
            // The box is empty with no players, full when the count equals the maximum, and half
            // otherwise; zero players takes the first case.
            const int fill = station->NumPlayers == 0                     ? 0
                             : station->NumPlayers == station->MaxPlayers ? 2
                                                                          : 1;
            DrawListenerBox(*p, line.topLeft(), fill);
            p->drawText(line.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, cell);
        } else {
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, cell);
        }
        p->restore();
        return;
    }
    switch (kind) {
    case TColumnKind::Ping: {
        const int level = station->SpeedLevel();
        const int left = r.left() + 2;
        // The bar's full width is at most 56 pixels and stays 2 pixels inside the cell.
        const int right = qMin(r.right() - 2, left + 56);
        const int top = r.top() + 5;
        const QRect bar(left, top, SpeedBarWidth(right - left, level), 4);
        p->fillRect(bar, QColor::fromRgb(SpeedRampColour(level)));
        p->setPen(QColor(0xC0, 0xC0, 0xC0));
        p->setBrush(Qt::NoBrush);
        // The grey outline sits one pixel above and left of the bar.
        p->drawRect(bar.adjusted(-1, -1, 0, 0));
        break;
    }
    case TColumnKind::Listeners:
        // The listener box is drawn only for stream type 0; other types leave the cell empty.
        if (station->StreamType == 0) {
            const auto state = station->ListenerState();
            DrawListenerBox(*p, line.topLeft(),
                            state == TStationInfo::TListenerState::Empty  ? 0
                            : state == TStationInfo::TListenerState::Full ? 2
                                                                          : 1);
        }
        break;
    case TColumnKind::Bitrate: {
        const bool tooFast = station->TooFastFor(ConnectionCapacity);
        // One note for each quality level, 16 pixels apart, all red when the station is too fast
        // for the connection.
        for (int i = 0; i < station->QualityLevel(); ++i)
            DrawNote(*p, line.topLeft() + QPoint(16 * i, 0), tooFast);
        break;
    }
    default:
        break;
    }
    p->restore();
}
