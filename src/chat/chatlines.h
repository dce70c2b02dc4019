#pragma once
// What the chat window shows and does with text, without the window: the line kinds with their
// texts and colours, the input history, and the typed line (a message or a slash command) run
// against the engine.

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TIRCClient;

struct TChatLine {
    QString Text;
    QColor Colour;
    bool operator==(const TChatLine&) const = default;
};

// Characters 0-31, 127-144 and 147-160 removed (what other people send is shown clean).
QString CleanChatText(const QString& text);

namespace ChatLines {
TChatLine Message(const QString& nick, const QString& text);
TChatLine PrivateMessage(const QString& nick, const QString& text);
TChatLine OwnPrivateMessage(const QString& ownNick, const QString& target, const QString& text);
TChatLine Notice(const QString& nick, const QString& channel, const QString& text);
TChatLine OwnNotice(const QString& ownNick, const QString& target, const QString& text);
TChatLine Action(const QString& nick, const QString& text);
TChatLine OwnAction(const QString& ownNick, const QString& text); // text keeps its blank
TChatLine Join(const QString& nick, const QString& channel);
TChatLine Part(const QString& nick, const QString& channel);
TChatLine Kick(const QString& victim, const QString& kicker, const QString& reason);
TChatLine YouWereKicked(const QString& channel, const QString& kicker, const QString& reason);
TChatLine YouHaveLeft(const QString& channel);
TChatLine NowChatting(const QString& channel);
TChatLine Topic(const QString& nick, const QString& topic);
TChatLine System(const QString& text);
TChatLine NotOnAChannel();
TChatLine NotConnected();
TChatLine PrivateHint();
} // namespace ChatLines

// The input line's history: the first entry is always the empty line, the newest typed line
// comes second; at most 200 entries besides.
class TInputHistory {
public:
    static constexpr int MaxEntries = 200;
    void Add(const QString& line);
    // Older (Up) and newer (Down) entries; empty when there is none further (the caller beeps).
    std::optional<QString> Older();
    std::optional<QString> Newer();
    const QStringList& Entries() const { return FEntries; }

private:
    QStringList FEntries{QString()};
    int FPosition = 0;
};

// Runs a typed line: a message to the window's channel, or a slash command. What to show in
// the window comes back; `listRequested` tells the window to open the channel list.
struct TChatInputResult {
    std::vector<TChatLine> Lines;
    bool ListRequested = false;
};
TChatInputResult RunChatInput(TIRCClient& client, const QString& channel, const QString& typed);
