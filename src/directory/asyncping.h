#pragma once
// ICMP echo for the station queries: TICMP sends one echo and waits for its reply (blocking,
// so it runs on a ping thread); TAsyncping runs one attempt on its own thread and hands the
// result to the UI thread through a blocking queued call.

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

// Starts one ping attempt of `host` on a new thread. `onDone` runs on the UI thread (the
// thread waits until it has run). Nothing is delivered when the host is empty or `onDone`
// is not set, or when the system offers no echo facility.
void StartAsyncPing(const QString& host, std::function<void(const TPingResult&)> onDone,
                    int timeoutMs = 2000);
