#include "asyncping.h"

#include "core/trace.h"
#include "net/hostlookup.h"
#include "platform/icmp.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unordered_map>
#include <vector>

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
// Every attempt of the UI thread on one ICMP socket, watched by one socket notifier: attempts
// are told apart by their sequence numbers, and one timer ends the next attempt due. Owned by
// the application object, created at the first attempt.
class TPingService : public QObject {
public:
    explicit TPingService(QObject* owner) : QObject(owner) {
        setObjectName(QStringLiteral("sonavire-ping-service"));
        FDeadlines.setSingleShot(true);
        FDeadlines.setTimerType(Qt::PreciseTimer);
        connect(&FDeadlines, &QTimer::timeout, this, &TPingService::EndDueAttempts);
    }

    static TPingService* Of(QCoreApplication* app) {
        auto* service = app->findChild<TPingService*>(QStringLiteral("sonavire-ping-service"),
                                                      Qt::FindDirectChildrenOnly);
        return service ? service : new TPingService(app); // the application owns it
    }

    // False when the system offers no echo facility.
    bool Start(const QString& host, std::function<void(const TPingResult&)> onDone, int timeoutMs) {
        if (!OpenSocket())
            return false;
        const uint16_t sequence = FreeSequence();
        TAttempt& attempt = FAttempts[sequence];
        attempt.OnDone = std::move(onDone);
        attempt.Due = FByDue.emplace(Clock::now() + std::chrono::milliseconds(timeoutMs), sequence);
        ArmDeadline();
        in_addr dotted{};
        const QByteArray name = host.toUtf8();
        if (inet_pton(AF_INET, name.constData(), &dotted) == 1) {
            Send(sequence, ntohl(dotted.s_addr));
            return true;
        }
        // A name: looked up without blocking this thread. An attempt that ends first aborts
        // its lookup: the answer must not reach a later attempt given the same number.
        attempt.Lookup = FLookup.Start(host, [this, sequence](const QHostInfo& info) {
            const auto found = FAttempts.find(sequence);
            if (found == FAttempts.end())
                return;
            found->second.Lookup = -1;
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    Send(sequence, a.toIPv4Address());
                    return;
                }
            Finish(sequence, {}); // not found: a failed attempt, as an unanswered one
        });
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct TAttempt {
        std::function<void(const TPingResult&)> OnDone;
        std::multimap<Clock::time_point, uint16_t>::iterator Due;
        uint32_t Address = 0;
        Clock::time_point Sent;
        bool Sending = false; // the echo is out; replies count from now on
        int Lookup = -1;      // the name lookup still running for it
    };

    bool OpenSocket() {
        if (FSocket)
            return true;
        int error = 0;
        FSocket = TIcmpSocket::Open(&error);
        if (!FSocket)
            return false;
        const int ttl = 64;
        setsockopt(FSocket->Descriptor(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        FNotifier =
            std::make_unique<QSocketNotifier>(FSocket->Descriptor(), QSocketNotifier::Read, this);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, &TPingService::Readable);
        return true;
    }

    // The next sequence number no running attempt holds.
    uint16_t FreeSequence() {
        uint16_t sequence;
        do
            sequence = GSequence++;
        while (FAttempts.count(sequence));
        return sequence;
    }

    void Send(uint16_t sequence, uint32_t address) {
        TAttempt& attempt = FAttempts[sequence];
        attempt.Address = address;
        attempt.Sent = Clock::now();
        attempt.Sending = true;
        static const QByteArray data = [] {
            QByteArray d(56, ' ');
            for (int i = 0; i < d.size() && EchoIdent[i]; ++i)
                d[i] = EchoIdent[i];
            return d;
        }();
        if (FSocket->Send(address, BuildEchoRequest(FId, sequence, data)) != 0) {
            // Delivered from the event loop, as every result is.
            QTimer::singleShot(0, this, [this, sequence] { Finish(sequence, {}); });
        }
    }

    void Readable() {
        // The replies waiting now are read first and delivered after: an answer to an attempt
        // that a delivery starts (at once, on loopback) waits for the next turn of the event
        // loop, so a long list of fast stations never holds the loop.
        std::vector<std::pair<uint16_t, TPingResult>> replies;
        while (const auto m = FSocket->Read()) {
            // Ping sockets see only their own replies; raw sockets see every ICMP message.
            if (m->Type != 0 || (FSocket->IsRaw() && m->Id != FId))
                continue;
            const auto found = FAttempts.find(m->Sequence);
            if (found == FAttempts.end() || !found->second.Sending ||
                m->From != found->second.Address)
                continue; // a late reply, or one to another program
            TPingResult result;
            result.Succeeded = true;
            result.EchoTime = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - found->second.Sent)
                                           .count());
            replies.emplace_back(m->Sequence, result);
        }
        for (const auto& [sequence, result] : replies)
            Finish(sequence, result);
    }

    void Finish(uint16_t sequence, const TPingResult& result) {
        const auto found = FAttempts.find(sequence);
        if (found == FAttempts.end())
            return;
        const auto onDone = std::move(found->second.OnDone);
        if (found->second.Lookup >= 0)
            FLookup.Abort(found->second.Lookup);
        FByDue.erase(found->second.Due);
        FAttempts.erase(found);
        onDone(result); // may start further attempts
    }

    void EndDueAttempts() {
        const Clock::time_point now = Clock::now();
        while (!FByDue.empty() && FByDue.begin()->first <= now)
            Finish(FByDue.begin()->second, {});
        ArmDeadline();
    }

    void ArmDeadline() {
        if (FByDue.empty()) {
            FDeadlines.stop();
            return;
        }
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(FByDue.begin()->first - Clock::now());
        FDeadlines.start(int(qMax<int64_t>(0, wait.count())));
    }

    std::unique_ptr<TIcmpSocket> FSocket;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FDeadlines;
    THostLookup FLookup;
    const uint16_t FId = uint16_t(QCoreApplication::applicationPid());
    std::unordered_map<uint16_t, TAttempt> FAttempts;  // by sequence number
    std::multimap<Clock::time_point, uint16_t> FByDue; // sequence numbers by deadline
};
} // namespace

void StartAsyncPing(const QString& host, std::function<void(const TPingResult&)> onDone,
                    int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (host.isEmpty() || !onDone || !app)
        return;
    if (!TPingService::Of(app)->Start(host, std::move(onDone), timeoutMs) &&
        !GRefusalReported.exchange(true))
        ConsoleWrite("ICMP echo is not allowed here (neither a ping socket nor a raw socket "
                     "could be opened; see net.ipv4.ping_group_range): stations cannot be "
                     "pinged",
                     ErrOut);
    // Without an echo facility nothing is delivered: the caller's own timeout ends the attempt.
}
