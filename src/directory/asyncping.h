#pragma once
// ICMP echo for the station queries: TICMP sends one echo and waits for its reply (blocking);
// StartAsyncPing runs one attempt on the UI thread without blocking it: every attempt shares one
// ICMP socket watched by a socket notifier, and each has a deadline.

#include "core/error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TIcmpSocket;

class TICMPException : public EError {
public:
    using EError::EError;
};

struct TIcmpEchoReply {
    uint32_t Address = 0; // replying address, host order
    uint32_t Status = 0;
    uint32_t RoundTripTime = 0; // ms
    uint16_t DataSize = 0;
};

class TICMP {
public:
    // Opens the echo facility; throws TICMPException "Unable to get ping handle" when the
    // system allows neither a ping socket nor a raw socket.
    TICMP();
    ~TICMP();

    void SetHost(const QString& name);
    void Resolve();
    // Number of echo replies received (0 on failure); the first reply is kept in Reply.
    int Ping();

    TIcmpEchoReply Reply;
    QString HostName, ResolvedName, IPText;
    uint32_t IPAddress = 0xFFFFFFFF; // host order; all bits set: none
    int DataSize = 56;
    int Timeout = 4000;
    int TTL = 64;
    int LastError = 0;
    bool Resolved = false;

private:
    std::unique_ptr<TIcmpSocket> FSocket;
};

// The result of one attempt, delivered on the UI thread.
struct TPingResult {
    bool Succeeded = false;
    uint32_t EchoTime = 0;
};

// Starts one ping attempt of `host`. `onDone` runs later on this thread, from its event loop
// (never inside this call): the reply, or a failure at the timeout or when the host cannot be
// found. Nothing is delivered when the host is empty or `onDone` is not set, or when the
// system offers no echo facility.
void StartAsyncPing(const QString& host, std::function<void(const TPingResult&)> onDone,
                    int timeoutMs = 2000);
