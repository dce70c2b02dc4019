/*
 * Drives a SOCKS connect negotiation through explicit phases. Start gives the opening bytes and
 * sets the first phase. Each Feed then adds the proxy's bytes to a buffer and, once a whole answer
 * for the current phase is there, returns one of three things: the next bytes to send, the
 * tunnel's opening with any extra bytes, or a failure code. After success or failure the phase is
 * Done, and further bytes fail.
 */
#include "socksnegotiation.h"

#include <utility>

TSocksNegotiation::TSocksNegotiation(TRequest request) : FReq(std::move(request)) {}

QString TSocksNegotiation::ErrorText(int code, bool level5) {
    switch (code) {
    case 20001:
        return "too much data availaible";
    case 20002:
        return "socks version error";
    case 20003:
        return "authentification method not acceptable";
    case 20004:
        return "general SOCKS server failure";
    case 20005:
        return "connection not allowed by ruleset";
    case 20006:
        return "network unreachable";
    case 20007:
        return "host unreachable";
    case 20008:
        return "connection refused";
    case 20009:
        return "time to live expired";
    case 20010:
        return "command not supported";
    case 20011:
        return "address type not supported";
    case 20013:
        return "internal error";
    case 20015:
        return level5 ? "socks authentication failed" : "authentification failed";
    case 20016:
        return "request rejected or failed";
    default:
        return "unassigned error #" + QString::number(code);
    }
}

TSocksNegotiation::TResult TSocksNegotiation::Fail(int code, const QString& text) {
    FPhase = TPhase::Done;
    TResult r;
    r.Status = TStatus::Failed;
    r.Code = code;
    // Level 5 changes only the wording of 20015.
    r.Text = text.isEmpty() ? ErrorText(code, FReq.Level == "5") : text;
    return r;
}

QByteArray TSocksNegotiation::Start() {
    if (FReq.Level == "5") {
        FPhase = TPhase::Greeting;
        // Level 5 offers exactly one method: 2 (user and password) when Authenticate is set,
        // otherwise 0 (none). Any other level goes straight to the version-4 connect request.
        return QByteArray("\x05\x01", 2) + char(FReq.Authenticate ? 2 : 0);
    }
    FPhase = TPhase::Reply4;
    return ConnectRequest();
}

QByteArray TSocksNegotiation::ConnectRequest() const {
    QByteArray out;
    // The port goes big-endian, high byte first, e.g. 8080 becomes 0x1F 0x90.
    const char portBytes[2] = {char(FReq.Port >> 8), char(FReq.Port & 0xFF)};
    if (FReq.Level == "5") {
        // Address type 3 (a name) is used for dotted addresses too.
        const QByteArray host = FReq.Addr.left(255);
        out.append("\x05\x01\x00\x03", 4);
        out += char(host.size());
        out += host;
        out.append(portBytes, 2);
        return out;
    }
    const bool level4A = FReq.Level == "4A";
    const uint32_t ip = level4A ? 1u : FReq.IPv4; // 0.0.0.1 asks the proxy to resolve
    out.append("\x04\x01", 2);
    out.append(portBytes, 2);
    out += char(ip >> 24);
    out += char((ip >> 16) & 0xFF);
    out += char((ip >> 8) & 0xFF);
    out += char(ip & 0xFF);
    // The user code ends with a zero byte; with 4A the host name follows it, also ending with a
    // zero byte.
    out += FReq.Usercode;
    out += '\0';
    if (level4A) {
        out += FReq.Addr;
        out += '\0';
    }
    return out;
}

TSocksNegotiation::TResult TSocksNegotiation::Feed(QByteArrayView data) {
    FBuffer.append(data.data(), data.size());
    TResult r;
    switch (FPhase) {
    case TPhase::Greeting: {
        if (FBuffer.size() < 2)
            return r;
        // An exact two-byte answer is expected; anything more at once fails with 20001.
        if (FBuffer.size() > 2)
            return Fail(20001);
        if (FBuffer[0] != 5)
            return Fail(20002);
        const int method = static_cast<unsigned char>(FBuffer[1]);
        FBuffer.clear();
        if (method == 0) {
            FPhase = TPhase::Reply5;
            r.Send = ConnectRequest();
            return r;
        }
        if (method == 2) {
            const QByteArray user = FReq.Usercode.left(255), pass = FReq.Password.left(255);
            FPhase = TPhase::Auth;
            // Version 1 sub-negotiation: the user and the password are each preceded by their
            // one-byte length.
            r.Send = QByteArray(1, '\x01') + char(user.size()) + user + char(pass.size()) + pass;
            return r;
        }
        return Fail(20003);
    }
    case TPhase::Auth: {
        if (FBuffer.size() < 2)
            return r;
        if (FBuffer.size() > 2)
            return Fail(20001);
        if (FBuffer[0] != 1)
            return Fail(20002);
        // The status must be 0; any other value fails as 20015.
        if (FBuffer[1] != 0)
            return Fail(20015);
        FBuffer.clear();
        FPhase = TPhase::Reply5;
        r.Send = ConnectRequest();
        return r;
    }
    case TPhase::Reply5: {
        if (FBuffer.size() < 2)
            return r;
        if (FBuffer[0] != 5)
            return Fail(20002);
        const int reply = static_cast<unsigned char>(FBuffer[1]);
        if (reply != 0)
            return Fail(reply <= 8 ? 20003 + reply : 20012,
                        reply <= 8 ? QString() : "unassigned error #" + QString::number(reply));
        if (FBuffer.size() < 5)
            return r;
        qsizetype addrLen;
        switch (FBuffer[3]) {
        case 1:
            addrLen = 4;
            break;
        // Type 3 carries a length byte before the name, so the length counts that byte too.
        case 3:
            addrLen = 1 + static_cast<unsigned char>(FBuffer[4]);
            break;
        default:
            return Fail(20011);
        }
        // Version, reply, reserved and type bytes, then the address, then two port bytes: 4 + 4 +
        // 2 = 10 bytes for a type 1 address.
        const qsizetype total = 4 + addrLen + 2;
        if (FBuffer.size() < total)
            return r;
        r.Status = TStatus::Connected;
        r.Leftover = FBuffer.mid(total);
        FBuffer.clear();
        FPhase = TPhase::Done;
        return r;
    }
    case TPhase::Reply4: {
        // A version-4 reply is eight bytes, starting with a zero byte.
        if (FBuffer.size() < 8)
            return r;
        if (FBuffer[0] != 0)
            return Fail(20002);
        const int code = static_cast<unsigned char>(FBuffer[1]);
        switch (code) {
        case 90:
            r.Status = TStatus::Connected;
            r.Leftover = FBuffer.mid(8);
            FBuffer.clear();
            FPhase = TPhase::Done;
            return r;
        case 91:
            return Fail(20016);
        case 92:
            return Fail(20008);
        case 93:
            return Fail(20015);
        default:
            return Fail(20012, "unassigned error #" + QString::number(code));
        }
    }
    case TPhase::Done:
        // Bytes arriving after success or failure fail as an internal error.
        return Fail(20013);
    }
    return r;
}
