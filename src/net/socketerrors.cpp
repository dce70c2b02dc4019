/*
 * Maps errors to the program's numeric socket codes, and codes to texts. Two text tables share the
 * codes: the base one serves one family of texts, and a smaller one overrides only the entries the
 * simple components word differently, falling back to the base one otherwise. Platform socket
 * errors and POSIX errno values are folded onto the same numbering, several of them onto one code.
 */
#include "socketerrors.h"

#include <cerrno>
#include <map>

namespace {

const std::map<int, const char*>& BaseTexts() {
    // Built once, on the first call. The keys are the numbers TSocketErrorCode names, plus some it
    // has no name for.
    static const std::map<int, const char*> texts = {
        {0, "No Error"},
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10013, "Permission denied"},
        {10014, "Bad address"},
        {10022, "Invalid argument"},
        {10024, "Too many open files"},
        {10035, "Operation would block"},
        {10036, "Operation now in progress"},
        {10037, "Operation already in progress"},
        {10038, "Socket operation on non-socket"},
        {10039, "Destination address required"},
        {10040, "Message too long"},
        {10041, "Protocol wrong type for socket"},
        {10042, "Protocol not available"},
        {10043, "Protocol not supported"},
        {10044, "Socket type not supported"},
        {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"},
        {10047, "Address family not supported by protocol family"},
        {10048, "Address already in use"},
        {10049, "Address not available"},
        {10050, "Network is down"},
        {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"},
        {10053, "Connection aborted"},
        {10054, "Connection reset by peer"},
        {10055, "No buffer space available"},
        {10056, "Socket is already connected"},
        {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {10066, "Directory not empty"},
        {10067, "Too many processes"},
        {10068, "Too many users"},
        {10069, "Disc quota exceeded"},
        {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"},
        {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"},
        {10093, "WinSock not initialized"},
        {11001, "Host not found"},
        {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"},
        {11004, "No Data"},
    };
    return texts;
}

// Where the components' wording differs from the socket's.
const std::map<int, const char*>& ComponentTexts() {
    // Holds only the differing entries; any code missing here is looked up in the base table.
    static const std::map<int, const char*> texts = {
        {10038, "Socket operation on nonsocket"},
        {10044, "Socket not supported"},
        {10047, "Address family not supported"},
        {10049, "Can't assign requested address"},
        {10053, "Software caused connection abort"},
        {10059, "Too many references:can't splice"},
        {10063, "File name is too long"},
        {10066, "Directory is not empty"},
        {10069, "Disk quota exceeded"},
        {10091, "Network subsystem is unusable"},
        {10092, "Winsock DLL cannot support this application"},
        {10093, "Winsock not initialized"},
        {11002, "Non authoritative - host not found"},
        {11003, "Non recoverable error"},
        {11004, "Valid name, no data record of requested type"},
    };
    return texts;
}

} // namespace

QString WSocketErrorDesc(int code) {
    const auto it = BaseTexts().find(code);
    // Any code the table lacks, including a negative one, gives the same fixed text; 0 gives "No
    // Error".
    return it == BaseTexts().end() ? QStringLiteral("Not a WinSock error")
                                   : QString::fromLatin1(it->second);
}

QString WSocketsErrorDesc(int code) {
    if (code == 0)
        return QStringLiteral("Not a Winsock error"); // this family has no text for 0
    // E.g. 10053 gives "Software caused connection abort" here, while 10061 is not overridden and
    // gives the base "Connection refused".
    const auto own = ComponentTexts().find(code);
    if (own != ComponentTexts().end())
        return QString::fromLatin1(own->second);
    const auto it = BaseTexts().find(code);
    // The fallback text is spelled "Winsock", unlike the base function's "WinSock".
    return it == BaseTexts().end() ? QStringLiteral("Not a Winsock error")
                                   : QString::fromLatin1(it->second);
}

int SocketErrorCode(QAbstractSocket::SocketError error, const QString& detail) {
    // The mapping is many-to-one: WSAETIMEDOUT, for one, comes both from SocketTimeoutError and
    // from a NetworkError whose text mentions a timeout.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return WSAECONNREFUSED;
    // A peer's orderly close maps to 0, so it reads as no error.
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::HostNotFoundError:
        return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError:
        return WSAEACCES;
    case QAbstractSocket::SocketResourceError:
        return WSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
        return WSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return WSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        // The detail is matched case-insensitively, e.g. "Connection timed out" gives
        // WSAETIMEDOUT. A detail matching none of the phrases gives WSAENETUNREACH.
        if (detail.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return WSAETIMEDOUT;
        if (detail.contains(QLatin1String("host unreachable"), Qt::CaseInsensitive) ||
            detail.contains(QLatin1String("no route to host"), Qt::CaseInsensitive))
            return WSAEHOSTUNREACH;
        if (detail.contains(QLatin1String("network is down"), Qt::CaseInsensitive))
            return WSAENETDOWN;
        return WSAENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return WSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return WSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return WSAEOPNOTSUPP;
    case QAbstractSocket::OperationError:
        return WSAEINVAL;
    case QAbstractSocket::TemporaryError:
        // TemporaryError becomes WSAEWOULDBLOCK, the same code ErrnoToSocketError gives for
        // EAGAIN.
        return WSAEWOULDBLOCK;
    default:
        // Every other Qt socket error, including unknown ones, becomes WSAECONNABORTED.
        return WSAECONNABORTED;
    }
}

int ErrnoToSocketError(int err) {
    // The switch uses the symbolic errno names from <cerrno>, whose values vary by platform; the
    // codes returned are the fixed numbering.
    switch (err) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EACCES:
    // EPERM is folded into the same code as EACCES; likewise ENFILE with EMFILE, and ENOMEM with
    // ENOBUFS below.
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return WSAEINPROGRESS;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTONOSUPPORT:
        // 10043 and 10047 have no name in TSocketErrorCode; the base table gives them "Protocol
        // not supported" and "Address family not supported by protocol family".
        return 10043;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        // Any unlisted errno gives 10045, the value of WSAEOPNOTSUPP, "Operation not supported on
        // socket".
        return 10045;
    }
}
