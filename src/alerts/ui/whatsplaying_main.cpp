/*
 * Shows the What's Playing model in a tree view under a clickable prompt line, and paints each row
 * through a private delegate. The delegate uses alternating row colours and, in the Ping column,
 * bit-rate bars scaled against the Capacity callback. Clicking the prompt calls OnPrompt, and
 * double-clicking a row builds a "play" launch link from that row's server and title for
 * OnLaunchLink. Column widths are worked out again from the view's inner width whenever its
 * viewport resizes or the pane is shown. SetColours pushes new colours into both the delegate and
 * the widgets' palettes.
 */
#include "whatsplaying_main.h"

#include "alerts/whatsplaying.h"
#include "bitratebars.h"
#include "core/launchlink.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

const QString TWhatsPlayingPane::PromptText =
    QStringLiteral("Tell me when a song or artist I like starts playing somewhere...");

namespace {
// The prompt is one link whose colour is set inline, and its text is HTML-escaped. The href is
// ignored, because linkActivated is handled without reading it.
QString PromptHtml(const QColor& colour) {
    return QStringLiteral("<a href=\"notify\" style=\"color:%1\">%2</a>")
        .arg(colour.name(), TWhatsPlayingPane::PromptText.toHtmlEscaped());
}
} // namespace

namespace {
// Keeps a reference to the pane's Capacity member rather than a copy, so a callback assigned after
// construction is still used. The view owns the delegate and is a child of the pane, so the
// delegate goes before the member it refers to.
class TNewSongDelegate : public QStyledItemDelegate {
public:
    TNewSongDelegate(std::function<int()>& capacity, QObject* owner)
        : QStyledItemDelegate(owner), FCapacity(capacity) {}
    QColor Even = QColor(0xf4, 0xf4, 0xf4), Odd = QColor(0xe4, 0xe8, 0xf0);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The delegate paints the whole background itself: the highlight for a selected row,
        // otherwise Even for rows 0, 2, 4 and Odd for rows 1, 3, 5.
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight()
                                                : QBrush(index.row() % 2 ? Odd : Even));
        // Ping cells show only the bars, placed (cell height minus BitrateBarHeight) / 2 below the
        // cell's top and 1 pixel in from its left. With no Capacity set, a fixed 999 is passed.
        if (index.column() == TWhatsPlayingModel::PingColumn) {
            const int bitrate = index.data(TWhatsPlayingModel::BitrateRole).toInt();
            const int top = option.rect.top() + (option.rect.height() - BitrateBarHeight) / 2;
            PaintBitrateBars(*painter, QPoint(option.rect.left() + 1, top), bitrate,
                             FCapacity ? FCapacity() : 999);
            return;
        }
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        // The text is elided on the right to the cell width less 6, matching the 3-pixel inset on
        // each side used by drawText.
        const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           option.rect.width() - 6);
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          text);
    }
    // pointSize is -1 for a font sized in pixels, and 9 points is assumed then. For example, a 9
    // pt font gives rows 24 pixels high. The width of 10 is only a hint, since SetColumnWidths
    // sets the real widths.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The font size in points + 15 pixels, as the list's rows have always been.
        const int points = option.font.pointSize() > 0 ? option.font.pointSize() : 9;
        return QSize(10, points + 15);
    }

private:
    std::function<int()>& FCapacity;
};
} // namespace

TWhatsPlayingPane::TWhatsPlayingPane(TWhatsPlayingModel& model, QWidget* owner)
    : QWidget(owner), FModel(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    prompt_label = new QLabel(PromptHtml(palette().color(QPalette::Link)), this);
    prompt_label->setCursor(Qt::PointingHandCursor);
    prompt_label->setContentsMargins(6, 4, 6, 4);
    prompt_label->setAutoFillBackground(true);
    connect(prompt_label, &QLabel::linkActivated, this, [this] {
        if (OnPrompt)
            OnPrompt();
    });
    layout->addWidget(prompt_label);
    NewSongBox = new QTreeView(this);
    NewSongBox->setModel(&model);
    NewSongBox->setHeaderHidden(true);
    NewSongBox->setRootIsDecorated(false);
    NewSongBox->setUniformRowHeights(true);
    NewSongBox->setAllColumnsShowFocus(true);
    NewSongBox->setSelectionMode(QAbstractItemView::SingleSelection);
    NewSongBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Handing the delegate the Capacity member means the capacity is read again at each paint.
    NewSongBox->setItemDelegate(new TNewSongDelegate(Capacity, NewSongBox));
    // With no stretched last section and a minimum section size of 0, the widths from
    // SetColumnWidths are used exactly, including Server's width of 0.
    NewSongBox->header()->setStretchLastSection(false);
    NewSongBox->header()->setMinimumSectionSize(0);
    connect(NewSongBox, &QTreeView::doubleClicked, this, &TWhatsPlayingPane::DoubleClicked);
    layout->addWidget(NewSongBox, 1);
    // The pane watches its own list's viewport so that a resize refits the columns.
    NewSongBox->viewport()->installEventFilter(this);
    SetColumnWidths();
}

// The static_cast holds because the constructor installs a TNewSongDelegate. The link colour is
// written into the prompt's HTML, so the label's text is rebuilt rather than only its palette
// changed. Changing the delegate's fields does not repaint anything, so the viewport is updated
// explicitly.
void TWhatsPlayingPane::SetColours(const QColor& even, const QColor& odd, const QColor& text) {
    auto* delegate = static_cast<TNewSongDelegate*>(NewSongBox->itemDelegate());
    delegate->Even = even;
    delegate->Odd = odd;
    QPalette pal = prompt_label->palette();
    pal.setColor(QPalette::Window, odd);
    pal.setColor(QPalette::WindowText, text);
    prompt_label->setPalette(pal);
    prompt_label->setText(PromptHtml(text));
    QPalette list = NewSongBox->palette();
    list.setColor(QPalette::Text, text);
    list.setColor(QPalette::Base, even);
    NewSongBox->setPalette(list);
    NewSongBox->viewport()->update();
}

// Example: an inner width of 600 gives 210, 60, 0, 240 and 90. If the longest Started text
// measures 130 pixels, started is 140 and wanted is min(140 - 90, 240) = 50. Started then becomes
// 140 and Title 190. Each share is rounded separately with lround, so the total can differ from
// the inner width by a pixel or two.
void TWhatsPlayingPane::SetColumnWidths() {
    const int inner = NewSongBox->viewport()->width();
    const double shares[] = {0.35, 0.10, 0.0, 0.40, 0.15};
    int widths[TWhatsPlayingModel::ColumnCount];
    for (int column = 0; column < TWhatsPlayingModel::ColumnCount; ++column)
        widths[column] = int(std::lround(inner * shares[column]));
    // 59:59 is the widest age StartedText can show, because ages are taken modulo an hour; 10
    // pixels are added to its measured width.
    const int started =
        NewSongBox->fontMetrics().horizontalAdvance(TWhatsPlayingModel::StartedText(59 * 60 + 59)) +
        10;
    // Title never gives up more than it has, so it can shrink to 0 but not below. When Started
    // already fits, wanted is zero or less and no width moves.
    const int wanted = qMin(started - widths[TWhatsPlayingModel::StartedColumn],
                            widths[TWhatsPlayingModel::TitleColumn]);
    if (wanted > 0) {
        widths[TWhatsPlayingModel::StartedColumn] += wanted;
        widths[TWhatsPlayingModel::TitleColumn] -= wanted;
    }
    for (int column = 0; column < TWhatsPlayingModel::ColumnCount; ++column)
        NewSongBox->setColumnWidth(column, widths[column]);
}

bool TWhatsPlayingPane::eventFilter(QObject* watched, QEvent* event) {
    // The widths follow the list's inner width, known once its own layout is done.
    if (watched == NewSongBox->viewport() && event->type() == QEvent::Resize)
        SetColumnWidths();
    return QWidget::eventFilter(watched, event);
}

// The widths are set again once the pane is shown, when the viewport has its real width.
void TWhatsPlayingPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SetColumnWidths();
}

// Does nothing without a valid current index or an OnLaunchLink callback. FModel.Row turns the
// view row into the stored row, newest first.
void TWhatsPlayingPane::DoubleClicked() {
    const QModelIndex current = NewSongBox->currentIndex();
    if (!current.isValid() || !OnLaunchLink)
        return;
    const auto& row = FModel.Row(current.row());
    OnLaunchLink(BuildLaunchLink(QStringLiteral("play"), row.Server, row.Title));
}
