/*
 * Builds the alert popup from one TSongAlert. The song line and Listen send a "play" launch link,
 * the title and server lines send "showinfo", and the request line calls OnRequest. A one-second
 * timer counts FSecondsLeft down from Countdown and closes the window, which deletes itself, once
 * the count is past zero. paintEvent draws the bit-rate bars just right of the "Quality: " label,
 * in the warning colour when the bit rate exceeds the capacity given at creation.
 */
#include "informuser_main.h"

#include "core/ui/skinpicture.h"

#include "bitratebars.h"
#include "core/launchlink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

const QString TInformUser::Caption = QStringLiteral("Sonavire Song Notification");

namespace {
// A label that acts as a link: the whole text is clickable and says so.
QLabel* LinkLabel(const QString& text, QWidget* owner, std::function<void()> onClick) {
    auto* label = new QLabel(owner);
    label->setTextFormat(Qt::RichText);
    // The href is only a placeholder, because the click runs onClick and ignores the link text.
    // Escaping keeps song names containing < or & as written.
    label->setText("<a href=\"x\" style=\"text-decoration:none\">" + text.toHtmlEscaped() + "</a>");
    label->setCursor(Qt::PointingHandCursor);
    // The owner is the connection's context, so the connection ends when the popup is destroyed.
    QObject::connect(label, &QLabel::linkActivated, owner, [onClick] { onClick(); });
    return label;
}
} // namespace

TInformUser::TInformUser(const TSongAlert& alert, int capacity)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), FAlert(alert), FCapacity(capacity) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(this);
    // The song line is bold, two points larger and wrapped at a fixed 320 pixels, so a long title
    // makes the popup taller instead of wider.
    Result = LinkLabel(alert.Line.Song, this, [this] { ListenClick(); });
    Result->setFixedWidth(320);
    Result->setWordWrap(true);
    QFont big = Result->font();
    big.setPointSize(big.pointSize() + 2);
    big.setBold(true);
    Result->setFont(big);
    layout->addWidget(Result);
    // This label holds only the text; paintEvent reads its geometry to place the bars after it.
    labelBitRate = new QLabel(QStringLiteral("Quality: "), this);
    layout->addSpacing(2);
    layout->addWidget(labelBitRate);
    layout->addSpacing(20);
    Title = LinkLabel(alert.Line.Title, this, [this] { InfoClick(); });
    Server = LinkLabel(alert.Line.Server, this, [this] { InfoClick(); });
    layout->addWidget(Title);
    layout->addWidget(Server);
    auto* request = new QHBoxLayout;
    Label4 = new QLabel(QStringLiteral("From your request of:"), this);
    // With no OnRequest attached, clicking the request line does nothing.
    Request = LinkLabel(alert.Request, this, [this] {
        if (OnRequest)
            OnRequest();
    });
    request->addWidget(Label4);
    request->addWidget(Request, 1);
    layout->addLayout(request);
    auto* bottom = new QHBoxLayout;
    // The countdown label starts at Countdown (30) and is lowered by TimerTick.
    Time = new QLabel(QString::number(FSecondsLeft), this);
    Listen = new QPushButton(QStringLiteral("&Listen"), this);
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    MarkSkinPicture(*Listen, "btn_listen.bmp", 2);
    MarkSkinPicture(*Cancel, "btn_cancel.bmp");
    bottom->addWidget(Time);
    bottom->addStretch(1);
    bottom->addWidget(Listen);
    bottom->addWidget(Cancel);
    layout->addSpacing(12);
    layout->addLayout(bottom);
    connect(Listen, &QPushButton::clicked, this, &TInformUser::ListenClick);
    // With WA_DeleteOnClose set, Cancel also deletes the popup.
    connect(Cancel, &QPushButton::clicked, this, &QWidget::close);
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TInformUser::TimerTick);
    FTimer->start();
}

QString TInformUser::Link(const QString& action) const {
    return BuildLaunchLink(action, FAlert.Line.Server, FAlert.Line.Title);
}

void TInformUser::ListenClick() {
    if (OnLaunchLink)
        OnLaunchLink(Link(QStringLiteral("play"))); // the popup stays open
}

void TInformUser::InfoClick() {
    if (OnLaunchLink)
        OnLaunchLink(Link(QStringLiteral("showinfo")));
}

// Ticks show 29 down to 0, and the tick after showing 0 stops the timer and closes. That gives
// about 31 seconds from creation.
void TInformUser::TimerTick() {
    if (FSecondsLeft == 0) {
        FTimer->stop();
        close();
        return;
    }
    --FSecondsLeft;
    Time->setText(QString::number(FSecondsLeft));
}

// The base class paints first, then the bars go on top. X is 2 pixels past the label's text width,
// and Y centres the 12-pixel bars in the label's height: a 16-pixel label gives an offset of 2.
void TInformUser::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect label = labelBitRate->geometry();
    const int width = labelBitRate->fontMetrics().horizontalAdvance(labelBitRate->text());
    PaintBitrateBars(
        painter,
        QPoint(label.left() + width + 2, label.top() + (label.height() - BitrateBarHeight) / 2),
        FAlert.Bitrate, FCapacity);
}
