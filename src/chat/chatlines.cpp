/*
 * Formats chat window lines and runs typed input against the client. Lines from other people pass
 * through CleanChatText, while the user's own text is shown as typed. TInputHistory keeps a
 * position counted back from the empty first entry, which Older and Newer move away from and back
 * towards. RunChatInput sends plain text to the window's channel. A slash command is split with
 * NextToken into its word and the rest and handed to the matching client call, and the lines to
 * show come back.
 */
#include "chatlines.h"

#include "ircclient.h"

#include "core/text.h"

#include <optional>

namespace {

// Colours as the window shows them.
const QColor Black(0, 0, 0), Blue(0, 0, 0xFF), Green(0, 0x80, 0), Purple(0x80, 0, 0x80),
    Orange(0xFF, 0x80, 0), Red(0xFF, 0, 0);

// Skips up to and including the first blank and takes the word up to the next blank; the
// text left keeps that blank in front.
QString NextToken(QString& text) {
    // For example, " MSG bob hi there" gives "MSG" and leaves " bob hi there"; a second call gives
    // "bob" and leaves " hi there". With no blank at all, both the word and the text left are
    // empty.
    const qsizetype first = text.indexOf(u' ');
    QString rest = first < 0 ? QString() : text.mid(first + 1);
    const qsizetype next = rest.indexOf(u' ');
    const QString word = next < 0 ? rest : rest.left(next);
    text = next < 0 ? QString() : rest.mid(next);
    return word;
}

} // namespace

QString CleanChatText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Code points 145 and 146 are kept, while the rest of 127-160 is dropped.
        if (u < 32 || (u >= 127 && u <= 144) || (u >= 147 && u <= 160))
            continue;
        clean += c;
    }
    return clean;
}

namespace ChatLines {
TChatLine Message(const QString& nick, const QString& text) {
    return {"<" + nick + "> " + CleanChatText(text), Black};
}
TChatLine PrivateMessage(const QString& nick, const QString& text) {
    return {"*" + nick + "* " + CleanChatText(text), Blue};
}
TChatLine OwnPrivateMessage(const QString& ownNick, const QString& target, const QString& text) {
    return {"*" + ownNick + ":" + target + "* " + text, Blue};
}
TChatLine Notice(const QString& nick, const QString& channel, const QString& text) {
    return {"-" + nick + (channel.isEmpty() ? QString() : "-" + channel) + "- " +
                CleanChatText(text),
            Green};
}
TChatLine OwnNotice(const QString& ownNick, const QString& target, const QString& text) {
    return {"-" + ownNick + ":" + target + "- " + text, Green};
}
TChatLine Action(const QString& nick, const QString& text) {
    return {"* " + nick + " " + CleanChatText(text), Purple};
}
TChatLine OwnAction(const QString& ownNick, const QString& text) {
    return {"* " + ownNick + text, Purple};
}
TChatLine Join(const QString& nick, const QString& channel) {
    return {QString("*** %1 has joined %2").arg(nick, channel), Orange};
}
TChatLine Part(const QString& nick, const QString& channel) {
    return {QString("*** %1 has left %2").arg(nick, channel), Orange};
}
TChatLine Kick(const QString& victim, const QString& kicker, const QString& reason) {
    return {QString("*** %1 was kicked by %2 ( %3)").arg(victim, kicker, CleanChatText(reason)),
            Orange};
}
TChatLine YouWereKicked(const QString& channel, const QString& kicker, const QString& reason) {
    return {QString("*** You were kicked from %1 by %2 (%3)")
                .arg(channel, kicker, CleanChatText(reason)),
            Orange};
}
TChatLine YouHaveLeft(const QString& channel) {
    return {"*** You have left " + channel, Orange};
}
TChatLine NowChatting(const QString& channel) {
    return {"*** You are now chatting in " + channel, Orange};
}
TChatLine Topic(const QString& nick, const QString& topic) {
    return {QString("*** %1 has changed to topic to: %2").arg(nick, topic), Red};
}
TChatLine System(const QString& text) {
    return {"*** " + text, Red};
}
TChatLine NotOnAChannel() {
    return {QStringLiteral("*** You are not on a chat channel"), Red};
}
TChatLine NotConnected() {
    return {QStringLiteral("*** You are not connected to the chat server. Press the \"connect\" "
                           "button on the right to reconnect"),
            Red};
}
TChatLine PrivateHint() {
    return {QStringLiteral("Type your message in the box below and hit enter to send"), Red};
}
} // namespace ChatLines

void TInputHistory::Add(const QString& line) {
    // The list holds at most 201 entries, the empty line plus 200. When it holds more than 200,
    // the last (oldest) entry goes before each insert.
    if (FEntries.size() > MaxEntries)
        FEntries.removeLast();
    // Index 1 keeps the empty entry first, and resetting the position makes the next Older return
    // this line.
    FEntries.insert(1, line);
    FPosition = 0;
}

std::optional<QString> TInputHistory::Older() {
    // For example, with three entries Older succeeds twice, reaching position 2, and then returns
    // nothing.
    if (FPosition + 1 >= FEntries.size())
        return std::nullopt;
    return FEntries[++FPosition];
}

std::optional<QString> TInputHistory::Newer() {
    if (FPosition <= 0)
        return std::nullopt;
    return FEntries[--FPosition];
}

TChatInputResult RunChatInput(TIRCClient& client, const QString& channel, const QString& typed) {
    TChatInputResult result;
    if (typed.isEmpty())
        return result;
    // Plain text is sent unchanged, and its echo is cleaned by ChatLines::Message. With no
    // channel, the user is told whether it is the channel or the connection that is missing.
    if (!typed.startsWith(u'/')) {
        if (!channel.isEmpty()) {
            client.Say(channel, typed);
            result.Lines.push_back(ChatLines::Message(client.Nick(), typed));
        } else {
            result.Lines.push_back(client.Connected() ? ChatLines::NotOnAChannel()
                                                      : ChatLines::NotConnected());
        }
        return result;
    }
    if (!client.Connected())
        return result; // commands are dropped while not connected
    QString line = typed;
    // The slash becomes a blank so that NextToken, which skips up to the first blank, reads the
    // command word. An unknown command is then sent as this line, with the leading blank.
    line[0] = u' ';
    QString rest = line;
    const QString command = NextToken(rest).toUpper();
    if (command == "LEAVE") {
        // LEAVE without a name parts the window's own channel.
        const QString target = TrimControlChars(rest);
        client.Part(target.isEmpty() ? channel : target);
    } else if (command == "MSG") {
        const QString target = NextToken(rest);
        const QString text = TrimControlChars(rest);
        client.Say(target, text);
        result.Lines.push_back(ChatLines::OwnPrivateMessage(client.Nick(), target, text));
    } else if (command == "NOTICE") {
        const QString target = NextToken(rest);
        client.Notice(target, rest);
        result.Lines.push_back(ChatLines::OwnNotice(client.Nick(), target, rest));
    } else if (command == "TOPIC") {
        const QString word = NextToken(rest);
        // A first word that is not a channel is part of the topic. For example, "/topic hello
        // world" in #a sets #a to "hello" plus " world".
        if (word.isEmpty() || !word.startsWith(u'#'))
            client.SetTopic(channel.isEmpty() ? word : channel, word + rest);
        else
            client.SetTopic(word, rest);
    } else if (command == "ME") {
        // /me outside a channel does nothing. The rest keeps its leading blank, which separates
        // nick and text in OwnAction.
        if (!channel.isEmpty()) {
            client.Action(channel, rest);
            result.Lines.push_back(ChatLines::OwnAction(client.Nick(), rest));
        }
    } else if (command == "LIST") {
        client.List();
        // The flag makes the window open the channel list, which the client's channel info events
        // then fill.
        result.ListRequested = true;
    } else {
        client.SendLine(line);
    }
    return result;
}
