#pragma once
// FTP control-connection replies, as pure functions over one line's bytes.

#include <QByteArrayView>
#include <optional>

struct TFtpReplyLine {
    bool Final = false; // a three-digit code not followed by "-": the reply ends here
    int Code = 0;       // the code of a final line
};

// A line that does not start with a digit, or whose code is followed by "-", is not final.
TFtpReplyLine ParseFtpReplyLine(QByteArrayView line);

// The data port of a "227" reply: after its "(", four numbers (the address, not used) and then
// the port's high and low byte; nothing when the reply does not hold them.
std::optional<quint16> PassivePort(QByteArrayView reply);

// The size in a "213 N" reply; nothing when it holds no number.
std::optional<qint64> SizeOf(QByteArrayView reply);
