/*
 * Builds the splash window: frameless, stay-on-top, fixed in size and tinted with the settings'
 * primary colours when settings are given. It paints the program name centred in bold on that
 * background. The constructor shows it at once, and each show starts the single-shot timer that
 * closes it.
 */
#include "splash_main.h"

#include "settings/settingsstore.h"
#include "skins/colours.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

Tmp3splash_form::Tmp3splash_form(const TSettingsStore* settings, QWidget* owner)
    : QWidget(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
    setWindowTitle("Sonavire Splash");
    setFixedSize(350, 239);
    if (settings) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, WinColour(settings->Colours.primarycolor));
        pal.setColor(QPalette::WindowText, WinColour(settings->Colours.primaryfontcolor));
        setPalette(pal);
        setAutoFillBackground(true);
    }
    // Centring uses the fixed size set above, so setFixedSize must come first; with no primary
    // screen the window keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    CloseTimer = new QTimer(this);
    CloseTimer->setSingleShot(true);
    connect(CloseTimer, &QTimer::timeout, this, &QWidget::close);
    show();
}

void Tmp3splash_form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CloseTimer->start(CloseAfterMs);
}

void Tmp3splash_form::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, "Sonavire");
}
