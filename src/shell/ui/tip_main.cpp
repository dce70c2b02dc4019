/*
 * Builds the tips dialog in one pass: a heading, one wrapped label per tip, links when a settings
 * object is given, the start-up checkbox and a Close button, then fixes its size and centres it.
 * The checkbox and the "showtips" setting stay in step: the box starts checked when the setting is
 * empty, and each toggle writes "" or "X" back. Without settings there are no links, the box
 * starts checked and toggling it stores nothing.
 */
#include "tip_main.h"

#include "core/error.h"
#include "core/strings.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

Ttip_form::Ttip_form(TSettingsStore* settings, QWidget* owner)
    : QDialog(owner, Qt::WindowStaysOnTopHint), FSettings(settings) {
    setWindowTitle(Res::ApplicationTitle + " Tips");
    auto* layout = new QVBoxLayout(this);
    auto* head = new QLabel("<b>Tips for Using " + Res::ApplicationTitle + "</b>", this);
    layout->addWidget(head);
    const char* const tips[] = {
        "Double-click a station to tune in and join its chat.",
        "The longer the \"Speed\" bar, the better your connection to that station.",
        "Right-click a station to add it to your favorites.",
        "More notes in the \"Quality\" column mean better sound; red notes mean the station is "
        "too fast for the connection chosen in the settings.",
        "Song titles show only for stations that publish them.",
        "Right-click the genre list to add, delete or reset genres."};
    for (const char* tip : tips) {
        auto* l = new QLabel(QString("• ") + tip, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    if (settings) {
        const auto link = [this, layout](const QString& caption, const QString& url) {
            // Only the URL is escaped for HTML; the caption is placed as given. A click hands the
            // URL to the desktop's default handler instead of following it inside the label.
            auto* l = new QLabel(QString("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), caption),
                                 this);
            connect(l, &QLabel::linkActivated, this,
                    [](const QString& u) { QDesktopServices::openUrl(QUrl(u)); });
            layout->addWidget(l);
        };
        link("View the online help page", settings->help.Url);
        link("Comments? Suggestions?", settings->feedback.Url);
        link("Sonavire DJ Tools", settings->Const.website + "download/djtools");
    }
    showtips_box = new QCheckBox("&Show Tips on Startup", this);
    showtips_box->setChecked(!settings || settings->ReadSetting("showtips").isEmpty());
    connect(showtips_box, &QCheckBox::toggled, this, [this](bool on) {
        if (!FSettings)
            return;
        FSettings->RememberSetting("showtips", on ? "" : "X");
    });
    layout->addWidget(showtips_box);
    auto* close = new QPushButton("&Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close);
    // The width is at least 420 pixels and the height is what the layout asks for; fixing the size
    // before the move lets rect() give the final size for centring.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // Shown once the start-up windows are up, so it is not covered by the main window.
    if (settings && settings->ReadSetting("showtips").isEmpty())
        QTimer::singleShot(0, this, &Ttip_form::ShowTips);
}

void Ttip_form::ShowTips() {
    // Raising and activating after show brings the window forward and asks for focus even when it
    // was already visible.
    show();
    raise();
    activateWindow();
}
