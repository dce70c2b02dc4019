#include "asyncping.h"

#include "core/trace.h"
#include "platform/icmp.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>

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

void StartAsyncPing(const QString& host, std::function<void(const TPingResult&)> onDone,
                    int timeoutMs) {
    if (host.isEmpty() || !onDone || !QCoreApplication::instance())
        return;
    auto body = [host, onDone = std::move(onDone), timeoutMs] {
        TPingResult result;
        try {
            TICMP icmp;
            icmp.SetHost(host);
            icmp.Timeout = timeoutMs;
            result.Succeeded = icmp.Ping() != 0;
            result.EchoTime = icmp.Reply.RoundTripTime;
        } catch (const TICMPException&) {
            if (!GRefusalReported.exchange(true))
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                    ConsoleWrite("ICMP echo is not allowed here (neither a ping socket nor a raw "
                                 "socket could be opened; see net.ipv4.ping_group_range): "
                                 "stations cannot be pinged",
                                 ErrOut);
                });
            return; // no result: the attempt ends by its own timeout
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [&] { onDone(result); }, Qt::BlockingQueuedConnection);
    };
    // A detached thread with a small stack: an attempt needs little, and up to 15 run at once.
    using TBody = decltype(body);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* owned = new TBody(std::move(body)); // the thread takes it over
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            std::unique_ptr<TBody> run(static_cast<TBody*>(arg));
            (*run)();
            return nullptr;
        },
        owned);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        delete owned; // no thread: the attempt ends by its own timeout
}
