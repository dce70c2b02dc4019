#pragma once
// Small socket helpers the socket classes share: port texts to numbers, and ending a
// connection with a reset rather than a drain.

#include <QString>
#include <optional>

class QTcpSocket;

// A port number, or a service name looked up for the protocol ("tcp", "udp"); none when the
// text is neither (empty, out of range, or a number with letters).
std::optional<quint16> LookupPort(const QString& port, const char* proto);

// Turns lingering off so that closing sends a reset instead of draining what is queued.
void SetResetOnClose(QTcpSocket& socket);
