/*
 * Turns launch links and typed console words into command values, and builds the launch links that
 * song alerts hand out. ParseLaunchCommand strips the "sonavire:" prefix and percent-decodes a
 * browser-encoded form. It then reads one grave-accent record with TServerListParser and checks
 * the ip field twice: first against a player's local forms, then through StationAtAddress and
 * StationAddressProblem. BuildLaunchLink writes the field names type, action, ip and hostname,
 * which the parser then looks up by name.
 */
#include "launchlink.h"

#include "core/ServerListParser.h"
#include "core/netutils.h"
#include "core/trace.h"

bool IsLaunchMacro(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String("sonavire:"));
    // Admits one leading character before the prefix: "/sonavire:..." gives 1 and counts, but "xx
    // sonavire:" gives 3 and does not.
    return at == 0 || at == 1;
}

TLaunchCommand ParseLaunchCommand(const QString& pending,
                                  const std::function<void(const QString&)>& trace) {
    TLaunchCommand command;
    // 9 is the length of "sonavire:", so the text starts right after the prefix's first
    // occurrence.
    QString text = pending.mid(pending.indexOf(QLatin1String("sonavire:")) + 9);
    // Only text with no grave accent but some "%" is taken as the encoded form, so a plain record
    // holding a literal "%" is left alone. A failed decode (a "%" without two hex digits) keeps
    // the text as it was.
    if (!text.contains(u'`') && text.contains(u'%')) {
        if (const std::optional<QByteArray> decoded = UrlDecode(text.toUtf8()))
            text = QString::fromUtf8(*decoded);
    }
    trace("Launching the following " + text);
    QByteArray buffer = text.toUtf8();
    TServerListParser parser(buffer, '`');
    const bool complete = parser.Next();
    // Parser diagnostics go to the console even when the record is incomplete.
    for (const QString& line : parser.Diagnostics)
        ConsoleWrite(line, PerfOut);
    // Without a complete record the command has an empty Action, no Station and no Refused text.
    if (!complete)
        return command;
    command.Action = QString::fromUtf8(parser.GetValue("action"));
    trace("Went inside");
    const QString ip = QString::fromUtf8(parser.GetValue("ip"));
    if (ip.contains("://"))
        trace("found something else");
    // "host:word" takes the default port, but a player's own address forms without "//"
    // ("file:/x", "data:...", "av:...", "lavfi:...") or a path after the colon are no host.
    static const QStringList localForms{"file", "data", "av", "lavfi"};
    // The scheme-like part before the first colon, lower-cased: "File:/x" gives "file".
    const QString before = ip.section(u':', 0, 0).toLower();
    // Trace: "host:8000" has no slash after the colon and passes on, "host:80/stream" has one and
    // is refused, and "data:xyz" is refused by its form.
    if (!ip.contains("://") && ip.contains(u':') &&
        (localForms.contains(before) || ip.section(u':', 1).contains(u'/'))) {
        // left(200) bounds how much of a stranger's text goes into the message.
        command.Refused = "\"" + ip.left(200) + "\" is not a network address";
        trace("Refused: " + command.Refused);
        return command;
    }
    TStationInfo station = StationAtAddress(ip, QStringLiteral("8000"));
    station.Name = QString::fromUtf8(parser.GetValue("hostname"));
    bool ok = false;
    const int type = QString::fromUtf8(parser.GetValue("type")).trimmed().toInt(&ok);
    // A missing, non-numeric or out-of-range type falls back to 0: "3" gives 3, while "300" or "x"
    // give 0.
    station.StreamType = uint8_t(ok && type >= 0 && type <= 255 ? type : 0);
    // Runs after StreamType is set, because the stream types from 2 up are checked against the
    // wider list of media schemes.
    if (const QString problem = StationAddressProblem(station); !problem.isEmpty()) {
        command.Refused = "\"" + ip.left(200) + "\" is " + problem;
        trace("Refused: " + command.Refused);
        return command;
    }
    command.Station = std::move(station);
    return command;
}

QString StationWebAddress(const TStationInfo& station) {
    if (station.StreamType != 0) {
        const qsizetype scheme = station.StreamURL.indexOf("://");
        return scheme < 0 ? station.StreamURL : station.StreamURL.mid(scheme + 3);
    }
    return station.Address + ":" + station.Port;
}

// Each branch needs an exact word count, so an extra word leaves Kind None. Only the words being
// matched are compared case-insensitively; Argument keeps the word as typed.
TConsoleCommand ParseConsoleCommand(const QStringList& words) {
    using K = TConsoleCommand::TKind;
    TConsoleCommand c;
    const auto is = [&words](int i, const char* word) {
        return i < words.size() && words[i].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const auto tab = [&words]() -> QString {
        // value(1) gives an empty string when there is no second word, and tab() then returns
        // empty.
        const QString w = words.value(1);
        for (const char* name : {"Forums", "News", "Search"})
            if (w.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return name;
        return {};
    };
    const int n = int(words.size());
    if (n == 2 && is(0, "Show") && is(1, "Update")) {
        c.Kind = K::ShowUpdate;
    } else if (n == 2 && (is(0, "Show") || is(0, "Hide") || is(0, "toggle")) &&
               (is(1, "Forums") || is(1, "News"))) {
        // Trace: "hide news" gives HideTab with Tab "News", the spelling taken from the list in
        // tab().
        c.Kind = is(0, "Show") ? K::ShowTab : is(0, "Hide") ? K::HideTab : K::ToggleTab;
        c.Tab = tab();
    } else if (n == 2 && is(0, "ActiveTab") && (is(1, "Forums") || is(1, "Search"))) {
        c.Kind = K::ActiveTab;
        c.Tab = tab();
    } else if (n == 2 && is(0, "toggle") && is(1, "RightClick")) {
        c.Kind = K::ToggleRightClick;
    } else if (n == 2 && is(0, "toggle") && is(1, "Player")) {
        c.Kind = K::TogglePlayer;
    } else if (n == 3 && is(0, "top") && is(1, "Player")) {
        c.Kind = K::TopPlayer;
        c.Argument = words[2];
    } else if (n == 3 && is(0, "link") && is(1, "search")) {
        c.Kind = K::LinkSearch;
        c.Argument = words[2];
    } else if (n == 2 && is(0, "JoinChat")) {
        c.Kind = K::JoinChat;
        c.Argument = words[1];
    }
    return c;
}

QString BuildLaunchLink(const QString& action, const QString& ip, const QString& name, int type) {
    // A grave accent inside a value would shift every later token: it cannot be carried.
    const auto token = [](QString value) { return value.remove(u'`') + u'`'; };
    // Trace: type 3, "play", "h:80", "Jazz" gives
    // "sonavire:`fieldcount`4`type`action`ip`hostname`3`play`h:80`Jazz`".
    return QStringLiteral("sonavire:`fieldcount`4`type`action`ip`hostname`") +
           token(QString::number(type)) + token(action) + token(ip) + token(name);
}
