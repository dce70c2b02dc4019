#pragma once
// Launch links ("sonavire:" + a one-record list delimited by grave accents, with the fields
// type, action, ip and hostname) and the console's typed commands, as data.

#include "core/stationinfo.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// True when "sonavire:" (exact case) starts at the first or second character of the line.
bool IsLaunchMacro(const QString& line);

struct TLaunchCommand {
    QString Action;                      // "play", "add", "showinfo" or anything else
    std::optional<TStationInfo> Station; // none when the link held no complete record
    QString Refused; // why a complete record names no station that may be played
};
// Parses a pending command (prefix included). `trace` receives the lines for the console.
// The form a web browser hands over, percent-encoded after the prefix ("sonavire:%60..."),
// is decoded first. A station whose address is not a network address is refused.
TLaunchCommand ParseLaunchCommand(const QString& pending,
                                  const std::function<void(const QString&)>& trace);

// The link the song alerts build for a station they heard of: action "play" or "showinfo",
// the station's ip value as announced, and its name.
QString BuildLaunchLink(const QString& action, const QString& ip, const QString& name,
                        int type = 0);

// The station's address for the web pages: the stream URL without its scheme for stream types
// other than 0, else Address:Port.
QString StationWebAddress(const TStationInfo& station);

// A typed console command (words compared without regard to case).
struct TConsoleCommand {
    enum class TKind {
        None,
        ShowTab,
        HideTab,
        ToggleTab,
        ShowUpdate,
        ActiveTab,
        ToggleRightClick,
        TogglePlayer,
        TopPlayer,
        LinkSearch,
        JoinChat
    } Kind = TKind::None;
    QString Tab;      // "Forums", "News" or "Search"
    QString Argument; // the URL, channel or position text
};
TConsoleCommand ParseConsoleCommand(const QStringList& words);
