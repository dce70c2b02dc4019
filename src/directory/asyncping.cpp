#include "asyncping.h"

#include "core/trace.h"
#include "platform/icmp.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

namespace {
// Identification text at the start of the echo data.
constexpr char EchoIdent[] = "Sonavire ping";
std::atomic<uint16_t> GSequence{1};
std::atomic<bool> GRefusalReported{false};
} // namespace

TICMP::TICMP() {
    int error = 0;
    FSocket = TIcmpSocket::Open(&error);
    if (!FSocket)
        throw TICMPException("Unable to get ping handle");
}

TICMP::~TICMP() = default;

void TICMP::SetHost(const QString& name) {
    if (name == HostName)
        return;
    HostName = name;
    Resolved = false;
}

void TICMP::Resolve() {
    IPAddress = 0xFFFFFFFF;
    const QByteArray name = HostName.toUtf8();
    in_addr dotted{};
    if (inet_pton(AF_INET, name.constData(), &dotted) == 1) { // no lookup for an address
        IPAddress = ntohl(dotted.s_addr);
        ResolvedName = HostName;
        IPText = HostName;
        Resolved = true;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        LastError = 11001;
        return;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    IPAddress = ntohl(in->sin_addr.s_addr);
    ResolvedName = found->ai_canonname ? QString::fromUtf8(found->ai_canonname) : HostName;
    IPText = QHostAddress(IPAddress).toString();
    Resolved = true;
    freeaddrinfo(found);
}

int TICMP::Ping() {
    LastError = 0;
    Reply = {};
    if (!Resolved)
        Resolve();
    if (IPAddress == 0xFFFFFFFF) {
        LastError = 11018;
        return 0;
    }
    QByteArray data(DataSize, ' ');
    for (int i = 0; i < DataSize && EchoIdent[i]; ++i)
        data[i] = EchoIdent[i];
    const int fd = FSocket->Descriptor();
    setsockopt(fd, IPPROTO_IP, IP_TTL, &TTL, sizeof TTL);
    const uint16_t id = uint16_t(reinterpret_cast<uintptr_t>(this) >> 4);
    const uint16_t sequence = GSequence++;
    const auto start = std::chrono::steady_clock::now();
    if (const int e = FSocket->Send(IPAddress, BuildEchoRequest(id, sequence, data))) {
        LastError = e;
        return 0;
    }
    const auto deadline = start + std::chrono::milliseconds(Timeout);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            LastError = 11010; // request timed out
            return 0;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        while (const auto m = FSocket->Read()) {
            // Ping sockets see only their own replies; raw sockets see every ICMP message.
            if (m->Type != 0 || m->Sequence != sequence || m->From != IPAddress ||
                (FSocket->IsRaw() && m->Id != id))
                continue;
            Reply.Address = m->From;
            Reply.Status = 0;
            Reply.RoundTripTime = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
            Reply.DataSize = uint16_t(qMax<qsizetype>(0, m->Packet.size() - 8));
            return 1;
        }
    }
}

namespace {
// One attempt on the thread that started it: its own ICMP socket watched by a socket notifier,
// a deadline timer, and a host lookup first when the host is a name. It deletes itself once
// it has delivered its result (or given up without one).
class TPingAttempt : public QObject {
public:
    TPingAttempt(std::unique_ptr<TIcmpSocket> socket,
                 std::function<void(const TPingResult&)> onDone, int timeoutMs, QObject* owner)
        : QObject(owner), FSocket(std::move(socket)), FOnDone(std::move(onDone)),
          FNotifier(FSocket->Descriptor(), QSocketNotifier::Read, this) {
        FNotifier.setEnabled(false);
        connect(&FNotifier, &QSocketNotifier::activated, this, &TPingAttempt::Readable);
        FDeadline.setSingleShot(true);
        connect(&FDeadline, &QTimer::timeout, this, [this] { Finish({}); });
        FDeadline.start(timeoutMs);
    }

    void Start(const QString& host) {
        in_addr dotted{};
        const QByteArray name = host.toUtf8();
        if (inet_pton(AF_INET, name.constData(), &dotted) == 1) {
            Send(ntohl(dotted.s_addr));
            return;
        }
        // A name: looked up without blocking this thread.
        QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    Send(a.toIPv4Address());
                    return;
                }
            Finish({}); // not found: a failed attempt, as an unanswered one
        });
    }

private:
    void Send(uint32_t address) {
        FAddress = address;
        QByteArray data(56, ' ');
        for (int i = 0; i < data.size() && EchoIdent[i]; ++i)
            data[i] = EchoIdent[i];
        const int ttl = 64;
        setsockopt(FSocket->Descriptor(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        FId = uint16_t(reinterpret_cast<uintptr_t>(this) >> 4);
        FSequence = GSequence++;
        FSent = std::chrono::steady_clock::now();
        if (FSocket->Send(address, BuildEchoRequest(FId, FSequence, data)) != 0) {
            // Delivered from the event loop, as every result is.
            QTimer::singleShot(0, this, [this] { Finish({}); });
            return;
        }
        FNotifier.setEnabled(true);
    }

    void Readable() {
        while (const auto m = FSocket->Read()) {
            // Ping sockets see only their own replies; raw sockets see every ICMP message.
            if (m->Type != 0 || m->Sequence != FSequence || m->From != FAddress ||
                (FSocket->IsRaw() && m->Id != FId))
                continue;
            TPingResult result;
            result.Succeeded = true;
            result.EchoTime = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - FSent)
                                           .count());
            Finish(result);
            return;
        }
    }

    void Finish(const TPingResult& result) {
        if (FDone)
            return;
        FDone = true;
        FDeadline.stop();
        FNotifier.setEnabled(false);
        const auto onDone = std::move(FOnDone);
        deleteLater();
        onDone(result);
    }

    std::unique_ptr<TIcmpSocket> FSocket;
    std::function<void(const TPingResult&)> FOnDone;
    QSocketNotifier FNotifier;
    QTimer FDeadline;
    uint32_t FAddress = 0;
    uint16_t FId = 0, FSequence = 0;
    std::chrono::steady_clock::time_point FSent;
    bool FDone = false;
};
} // namespace

void StartAsyncPing(const QString& host, std::function<void(const TPingResult&)> onDone,
                    int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (host.isEmpty() || !onDone || !app)
        return;
    int error = 0;
    std::unique_ptr<TIcmpSocket> socket = TIcmpSocket::Open(&error);
    if (!socket) {
        if (!GRefusalReported.exchange(true))
            ConsoleWrite("ICMP echo is not allowed here (neither a ping socket nor a raw socket "
                         "could be opened; see net.ipv4.ping_group_range): stations cannot be "
                         "pinged",
                         ErrOut);
        return; // no result: the attempt ends by its own timeout
    }
    // Owned by the application object until it has delivered its result.
    auto* attempt = new TPingAttempt(std::move(socket), std::move(onDone), timeoutMs, app);
    attempt->Start(host);
}
