#pragma once
// How many automatic answers (CTCP replies) the chat client may send: a stranger's flood of
// queries must not make the client flood the server, which would get the user killed. At most
// PerSender answers to one sender within SenderWindowMs (a VERSION, PING and TIME in a row are
// all answered), and MaxInWindow answers in all within WindowMs.

#include <QHash>
#include <QString>
#include <deque>

class TAnswerBudget {
public:
    static constexpr int PerSender = 3;
    static constexpr qint64 SenderWindowMs = 6000;
    static constexpr int MaxInWindow = 5;
    static constexpr qint64 WindowMs = 10000;

    // Whether an answer to `sender` (a nick, compared without regard to case) may go out at
    // `nowMs` (a monotonic clock); taking it counts it.
    bool Take(const QString& sender, qint64 nowMs);

private:
    // Times of the answers within the window, all and per sender (senders with none left are
    // forgotten, so many nicks cannot grow the table for good).
    std::deque<qint64> FSent;
    QHash<QString, std::deque<qint64>> FBySender;
};
