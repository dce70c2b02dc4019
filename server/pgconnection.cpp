/*
 * Wraps libpq so the service can run statements and get failures as exceptions. TPgConnection
 * opens a connection from a URI passed as the dbname keyword. Exec runs one statement and throws
 * EPgError for any status other than COMMAND_OK or TUPLES_OK, flagging whether the connection
 * itself has gone bad. Each successful Exec returns a TPgResult that owns the pg_result and frees
 * it with PQclear when destroyed. Its accessors read a cell as raw text, as a UTF-8 QString or as
 * a base-10 integer.
 */
#include "pgconnection.h"

#include <QUrl>
#include <libpq-fe.h>

int TPgResult::Rows() const {
    // A result that holds no pg_result counts as zero rows, so loops over Rows() run no
    // iterations.
    return FResult ? PQntuples(FResult.get()) : 0;
}
bool TPgResult::IsNull(int row, int col) const {
    return PQgetisnull(FResult.get(), row, col);
}
const char* TPgResult::Value(int row, int col) const {
    return PQgetvalue(FResult.get(), row, col);
}
int TPgResult::Length(int row, int col) const {
    return PQgetlength(FResult.get(), row, col);
}
QString TPgResult::Text(int row, int col) const {
    // Uses the cell's byte length rather than a terminator, so the conversion covers exactly the
    // stored bytes.
    return QString::fromUtf8(Value(row, col), Length(row, col));
}
int64_t TPgResult::Number(int row, int col) const {
    // Parses leading decimal digits; "42abc" gives 42, and text with no digits gives 0.
    return std::strtoll(Value(row, col), nullptr, 10);
}
int TPgResult::Affected() const {
    // PQcmdTuples gives the count as text, such as "3" for an UPDATE of three rows, and atoi reads
    // text without digits as 0.
    return FResult ? std::atoi(PQcmdTuples(FResult.get())) : 0;
}
void TPgResult::TClear::operator()(pg_result* r) const {
    PQclear(r);
}

QString TPgConnection::Describe(const QString& uri) {
    QUrl url(uri);
    // An unparsable URI is not echoed at all; a parsed one loses its password so that messages can
    // quote it.
    if (!url.isValid())
        return "the PostgreSQL database";
    url.setPassword(QString());
    return url.toString(QUrl::RemovePassword);
}

TPgConnection::TPgConnection(const QString& uri) {
    const QByteArray dbname = uri.toUtf8();
    // Later keywords win: the URI's own connect_timeout replaces the default given first.
    const char* const keys[] = {"connect_timeout", "client_encoding", "dbname", nullptr};
    const char* const values[] = {"5", "UTF8", dbname.constData(), nullptr};
    // The last argument lets libpq expand the URI given as dbname into its own keywords.
    FConn = PQconnectdbParams(keys, values, 1);
    if (!FConn)
        throw EPgError("out of memory", true);
    if (PQstatus(FConn) != CONNECTION_OK) {
        const std::string message =
            QString("cannot connect to %1: %2")
                .arg(Describe(uri), QString::fromUtf8(PQerrorMessage(FConn)).trimmed())
                .toStdString();
        // The handle is finished here because a constructor that throws never runs its destructor.
        PQfinish(FConn);
        FConn = nullptr;
        throw EPgError(message, true);
    }
    // Our own notices ("relation already exists, skipping") are not for the service's log.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
}

TPgConnection::~TPgConnection() {
    PQfinish(FConn);
}

bool TPgConnection::IsBad() const {
    return !FConn || PQstatus(FConn) == CONNECTION_BAD;
}

int TPgConnection::Socket() const {
    return FConn ? PQsocket(FConn) : -1;
}

TPgResult TPgConnection::Exec(const char* sql, const std::vector<QByteArray>& params) {
    if (IsBad())
        throw EPgError("the database connection is closed", true);
    pg_result* r;
    if (params.empty()) {
        r = PQexec(FConn, sql);
    } else {
        // The pointers refer into the QByteArrays in params, which live for the whole call.
        // Explicit lengths mean no terminator is needed, and null types and formats send every
        // parameter as text for the server to type.
        std::vector<const char*> values;
        std::vector<int> lengths;
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const QByteArray& p : params) {
            values.push_back(p.constData());
            lengths.push_back(int(p.size()));
        }
        r = PQexecParams(FConn, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                         nullptr, 0);
    }
    // The result is wrapped before the status check so that it is also cleared on the throwing
    // path.
    TPgResult result(r);
    // A null result is treated as a fatal error.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : "").trimmed();
        // An empty result message falls back to the connection's message. ConnectionLost is read
        // from IsBad after the failure, so a refused statement on a live connection reports false.
        throw EPgError(
            ("database: " +
             (message.isEmpty() ? QString::fromUtf8(PQerrorMessage(FConn)).trimmed() : message))
                .toStdString(),
            IsBad());
    }
    return result;
}
