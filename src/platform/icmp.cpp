/*
 * Builds and parses ICMP echo messages and wraps a nonblocking IPv4 ICMP socket. BuildEchoRequest
 * lays out the 8-byte header and fills in its checksum through IcmpChecksum. TIcmpSocket::Open
 * tries a datagram ping socket first, then a raw one, and remembers which it got. Read passes that
 * flag to ParseIcmp, which skips the IP header that raw sockets deliver. TickCountMs supplies a
 * monotonic millisecond clock for timing.
 */
#include "icmp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint16_t IcmpChecksum(QByteArrayView data) {
    uint32_t sum = 0;
    qsizetype i = 0;
    // Sums 16-bit big-endian words into a 32-bit accumulator so that carries are kept for folding.
    for (; i + 1 < data.size(); i += 2)
        sum += (uint32_t(uint8_t(data[i])) << 8) | uint8_t(data[i + 1]);
    if (i < data.size())
        sum += uint32_t(uint8_t(data[i])) << 8; // an odd last byte is added alone
    // Carries are folded back into the low 16 bits: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, and the
    // complement is then 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

QByteArray BuildEchoRequest(uint16_t id, uint16_t sequence, QByteArrayView payload) {
    // The checksum bytes 2 and 3 stay zero while the sum is taken over the whole packet, and are
    // filled in afterwards.
    QByteArray p(8, '\0');
    p[0] = 8;
    p[4] = char(id >> 8);
    p[5] = char(id & 0xFF);
    p[6] = char(sequence >> 8);
    p[7] = char(sequence & 0xFF);
    p.append(payload.data(), payload.size());
    const uint16_t sum = IcmpChecksum(p);
    p[2] = char(sum >> 8);
    p[3] = char(sum & 0xFF);
    return p;
}

std::optional<TIcmpMessage> ParseIcmp(QByteArrayView datagram, bool withIpHeader) {
    QByteArrayView icmp = datagram;
    if (withIpHeader) {
        if (datagram.size() < 20)
            return std::nullopt;
        // The low nibble of the first byte counts 32-bit words, so 0x45 gives 5*4 = 20 bytes.
        const int ihl = (uint8_t(datagram[0]) & 0x0F) * 4;
        if (ihl < 20 || datagram.size() < ihl)
            return std::nullopt;
        icmp = datagram.sliced(ihl);
    }
    if (icmp.size() < 8)
        return std::nullopt;
    TIcmpMessage m;
    m.Type = uint8_t(icmp[0]);
    m.Code = uint8_t(icmp[1]);
    m.Id = uint16_t((uint8_t(icmp[4]) << 8) | uint8_t(icmp[5]));
    m.Sequence = uint16_t((uint8_t(icmp[6]) << 8) | uint8_t(icmp[7]));
    // Copies only the ICMP part, starting at its type byte.
    m.Packet = icmp.toByteArray();
    return m;
}

std::unique_ptr<TIcmpSocket> TIcmpSocket::Open(int* error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (fd < 0) {
        // Keeps the first error. When the ping socket was refused for permission (EACCES or
        // EPERM), that error is reported rather than the raw socket's.
        const int dgramError = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
        if (fd < 0) {
            if (error)
                *error = dgramError == EACCES || dgramError == EPERM ? dgramError : errno;
            return nullptr;
        }
    }
    return std::unique_ptr<TIcmpSocket>(new TIcmpSocket(fd, raw));
}

TIcmpSocket::~TIcmpSocket() {
    if (FFd >= 0)
        ::close(FFd);
}

int TIcmpSocket::Send(uint32_t ipv4, QByteArrayView packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    const ssize_t n = ::sendto(FFd, packet.data(), size_t(packet.size()), 0,
                               reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The errno is read right after sendto, before any other call can change it.
    return n < 0 ? errno : 0;
}

std::optional<TIcmpMessage> TIcmpSocket::Read() {
    // On a datagram socket, bytes beyond the 1500-byte buffer are discarded.
    char buffer[1500];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(FFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // With a nonblocking socket, an empty queue gives -1 (EAGAIN), which also lands here.
    if (n <= 0)
        return std::nullopt;
    auto m = ParseIcmp(QByteArrayView(buffer, n), FRaw);
    // The sender is filled in only when the datagram parsed.
    if (m)
        m->From = ntohl(from.sin_addr.s_addr);
    return m;
}

uint32_t TickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Wraps about every 49.7 days. A difference of two readings taken in uint32_t stays correct
    // across the wrap.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}
