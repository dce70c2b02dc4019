#pragma once
// ICMP echo over the platform: an unprivileged ping socket (SOCK_DGRAM/IPPROTO_ICMP) where
// the system allows it, else a raw socket. Replies come back without the IP header either way.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>

// How stations are pinged: ICMP echo, or not at all (the directory's figure is kept).
enum class TPingMode { ICMP = 1, Off = 2 };

uint16_t IcmpChecksum(QByteArrayView data);
// Type 8, code 0, checksum, identifier and sequence (network order), then the payload.
QByteArray BuildEchoRequest(uint16_t id, uint16_t sequence, QByteArrayView payload);

struct TIcmpMessage {
    uint8_t Type = 0, Code = 0;
    uint16_t Id = 0, Sequence = 0;
    QByteArray Packet; // the whole ICMP message, header included
    uint32_t From = 0; // sender, host order
};
// Parses a received datagram; `withIpHeader` for raw sockets (the IP header is skipped).
std::optional<TIcmpMessage> ParseIcmp(QByteArrayView datagram, bool withIpHeader);

class TIcmpSocket {
public:
    // Opens a ping socket, else a raw one. On failure returns null and sets *error (errno).
    static std::unique_ptr<TIcmpSocket> Open(int* error);
    ~TIcmpSocket();
    TIcmpSocket(const TIcmpSocket&) = delete;
    TIcmpSocket& operator=(const TIcmpSocket&) = delete;

    int Descriptor() const { return FFd; }
    bool IsRaw() const { return FRaw; }
    // Sends one ICMP message to `ipv4` (host order). Returns 0 or an errno value.
    int Send(uint32_t ipv4, QByteArrayView packet);
    // Reads one waiting datagram without blocking; empty when none (or not ICMP).
    std::optional<TIcmpMessage> Read();

private:
    TIcmpSocket(int fd, bool raw) : FFd(fd), FRaw(raw) {}
    int FFd;
    bool FRaw;
};

// Milliseconds since the system started (wraps at 2^32).
uint32_t TickCountMs();
