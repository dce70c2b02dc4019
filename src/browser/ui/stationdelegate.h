#pragma once
// Draws the station list's cells: two-line captions with button image and song, and in the
// Basic style the speed bar, listener state and quality notes; in the Advanced style numbers.

#include "core/stationinfo.h"

#include <QStyledItemDelegate>
#include <functional>

class TBitmapCache;
class TStationListModel;

// The 64-entry speed colour ramp, red (0) through yellow to green (63), as RGB values.
QRgb SpeedRampColour(int level);
// The ping icon of the Advanced style: 1 (green) up to 250 ms, 2 (yellow) up to 500, else 3.
int PingIconFor(const QString& pingText);

// Width of the speed bar: full width x level / 64, rounded half to even, at least 1.
int SpeedBarWidth(int fullWidth, int level);

class TStationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TStationDelegate(TStationListModel& model, QObject* parent = nullptr);

    bool Advanced = false;
    int ConnectionCapacity = 999;
    uint32_t AltLineColour = 13421772, AltLineFontColour = 0; // Windows colour values
    std::function<bool(const TStationInfo&)> IsFavorite;
    TBitmapCache* Bitmaps = nullptr;
    QString ButtonFolder; // address of the directory's button folder, ending in "/"

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int RowBaseHeight(const QStyleOptionViewItem& option) const;

private:
    TStationListModel& FModel;
};
