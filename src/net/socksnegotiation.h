#pragma once
// The client side of a SOCKS 4, 4A or 5 connect negotiation as a state machine over bytes:
// it says what to send and, fed with the proxy's answers, when the tunnel is up or why not.

#include <QByteArray>
#include <QString>
#include <cstdint>

class TSocksNegotiation {
public:
    struct TRequest {
        QByteArray Level = "5"; // "4", "4A" or "5"
        QByteArray Addr;        // target host name or dotted address
        uint16_t Port = 0;
        uint32_t IPv4 = 0; // target address for level 4 (host order)
        QByteArray Usercode, Password;
        bool Authenticate = false;
    };

    enum class TStatus { NeedMore, Connected, Failed };
    struct TResult {
        TStatus Status = TStatus::NeedMore;
        QByteArray Send;     // bytes to write to the proxy now
        int Code = 0;        // SOCKS failure code (200xx) when Failed
        QString Text;        // its text
        QByteArray Leftover; // bytes after the final answer: they belong to the session
    };

    explicit TSocksNegotiation(TRequest request);

    // The first bytes to send once the connection to the proxy is up.
    QByteArray Start();
    // Takes bytes from the proxy.
    TResult Feed(QByteArrayView data);

    // The texts of the failure codes.
    static QString ErrorText(int code, bool level5 = true);

private:
    enum class TPhase { Greeting, Auth, Reply4, Reply5, Done };
    TResult Fail(int code, const QString& text = {});
    QByteArray ConnectRequest() const;

    TRequest FReq;
    TPhase FPhase = TPhase::Greeting;
    QByteArray FBuffer;
};
