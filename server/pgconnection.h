#pragma once
// One libpq connection with the few calls the service needs: statements with text parameters,
// errors as exceptions, and whether the connection itself is gone.

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

struct pg_conn;
struct pg_result;

// A statement failed; `ConnectionLost` tells a broken connection from a refused statement.
class EPgError : public std::runtime_error {
public:
    EPgError(const std::string& message, bool connectionLost)
        : std::runtime_error(message), ConnectionLost(connectionLost) {}
    const bool ConnectionLost;
};

class TPgResult {
public:
    explicit TPgResult(pg_result* r = nullptr) : FResult(r) {}
    int Rows() const;
    bool IsNull(int row, int col) const;
    const char* Value(int row, int col) const;
    int Length(int row, int col) const;
    QString Text(int row, int col) const;
    int64_t Number(int row, int col) const;
    int Affected() const; // rows an INSERT/UPDATE touched

private:
    struct TClear {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, TClear> FResult;
};

class TPgConnection {
public:
    // Connects to `uri`; when the URI sets no connect_timeout, 5 s are allowed. Throws EPgError.
    explicit TPgConnection(const QString& uri);
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Runs one statement (or, without parameters, several). Throws EPgError.
    TPgResult Exec(const char* sql, const std::vector<QByteArray>& params = {});
    bool IsBad() const;
    int Socket() const;
    pg_conn* Raw() const { return FConn; }
    // The URI without its password, for messages.
    static QString Describe(const QString& uri);

private:
    pg_conn* FConn = nullptr;
};
