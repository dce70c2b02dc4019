/*
 * Carries out what launch links and console commands ask of the main window. RunLaunchCommand
 * parses a link into a station and an action, then acts on the form's station browser, web
 * navigation and tabs. ConsoleCommand parses typed words into a command kind and changes tab
 * visibility, the player bar, the right-click flag or opens the updater. TabIndex matches tab
 * captions to find the tab a command names.
 */
#include "maincommands.h"

#include "browser/stationbrowser.h"
#include "browser/ui/webpanes.h"
#include "browser/webtabs.h"
#include "core/error.h"
#include "core/launchlink.h"
#include "core/netutils.h"
#include "player/ui/player_main.h"
#include "qzmp3_main.h"
#include "service/ui/update_main.h"

#include <QTabWidget>

TMainCommands::TMainCommands(Tqzmp3_form& form) : FForm(form) {}

int TMainCommands::TabIndex(const QString& name) const {
    // Any name other than "Forums" or "News" falls to the song search caption, so a misspelt name
    // picks that tab.
    const QString caption = name == "Forums" ? "Forums"
                            : name == "News" ? "Sonavire News"
                                             : "Song And Artist Search";
    // Returns the first tab whose caption matches exactly, or -1 when none does.
    for (int i = 0; i < FForm.tabs->count(); ++i)
        if (FForm.tabs->tabText(i) == caption)
            return i;
    return -1;
}

void TMainCommands::RunLaunchCommand(const QString& link) {
    // Parse messages go to the trace. A link without a station ends here; the status bar tells the
    // user only when the parser gave a refusal reason.
    TLaunchCommand command = ParseLaunchCommand(link, [](const QString& t) { Trace(t); });
    if (!command.Station) {
        Trace("Server Object is not working");
        if (!command.Refused.isEmpty())
            FForm.ShowStatus("Link not played: " + command.Refused);
        return;
    }
    // Actions match without regard to case; an action that matches none of the branches does
    // nothing.
    const QString action = command.Action.toLower();
    const TStationInfo& station = *command.Station;
    const QString query = StationQuery(StationWebAddress(station));
    TStationBrowser& browser = *FForm.Browser();
    // For play, the chat join runs first, then the station-info query is stored, and only then is
    // the station launched.
    if (action == "play") {
        if (browser.OnJoinStationChat)
            browser.OnJoinStationChat(station);
        FForm.WebNavigation().StationInfoQuery = query;
        if (browser.OnLaunch)
            browser.OnLaunch(station);
    } else if (action == "add") {
        browser.AddFavorite(station.Address + ":" + station.Port);
        if (browser.FavoritesDown())
            browser.RefreshButton();
        Trace("Adding to favorites");
        FForm.Message(QString("The following station has been added to your favorites menu.\r\n%1")
                          .arg(station.Name));
    } else if (action == "showinfo" && FForm.WebPanes()) {
        FForm.WebPanes()->ShowStationInfo(StationWebAddress(station));
    } else if (action == "showinfo") {
        FForm.WebNavigation().StationInfoQuery = query;
        for (int i = 0; i < FForm.tabs->count(); ++i)
            if (FForm.tabs->tabText(i) == "Station Info")
                FForm.tabs->setCurrentIndex(i);
    }
}

void TMainCommands::ConsoleCommand(const QStringList& words) {
    using K = TConsoleCommand::TKind;
    const TConsoleCommand c = ParseConsoleCommand(words);
    switch (c.Kind) {
    case K::ShowTab:
    case K::HideTab:
    case K::ToggleTab: {
        const int i = TabIndex(c.Tab);
        // ShowTab makes the tab visible, HideTab hides it, and ToggleTab inverts the tab's current
        // visibility.
        const bool visible =
            c.Kind == K::ShowTab || (c.Kind == K::ToggleTab && !FForm.tabs->isTabVisible(i));
        FForm.tabs->setTabVisible(i, visible);
        break;
    }
    case K::ShowUpdate: {
        // The updater runs modally, and the command returns only after it closes.
        Tupdate_form updater(FForm.Settings(), FForm.Prompt(), &FForm);
        updater.exec();
        break;
    }
    case K::ActiveTab:
        FForm.tabs->setCurrentIndex(TabIndex(c.Tab));
        break;
    case K::ToggleRightClick:
        // The new value is what the web panes get from InterceptRightClick the next time they ask.
        FInterceptRightClick = !FInterceptRightClick;
        break;
    case K::TogglePlayer:
        if (FForm.Player()) {
            // The player's top position is traced after each toggle.
            FForm.Player()->setVisible(!FForm.Player()->isVisible());
            Trace("Player top " + QString::number(FForm.Player()->y()));
        }
        break;
    case K::TopPlayer: {
        bool ok = false;
        // The argument must parse as a whole integer: "120" moves the player's top to 120 while
        // keeping its x. "12a" throws before anything moves.
        const int top = c.Argument.toInt(&ok);
        if (!ok)
            throw EError(QString("'%1' is not a valid integer value").arg(c.Argument));
        if (FForm.Player())
            FForm.Player()->move(FForm.Player()->x(), top);
        break;
    }
    case K::LinkSearch:
        break; // the song-search pane does not exist in this build
    case K::JoinChat:
        Trace("join " + c.Argument);
        break;
    case K::None:
        break;
    }
}
