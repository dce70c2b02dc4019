#include "stationdatabase.h"
#include "pgstationdatabase.h"
#include "sqlitestationdatabase.h"

bool IsPostgresAddress(const QString& address) {
    return address.startsWith("postgresql://") || address.startsWith("postgres://");
}

QString DescribeStore(const QString& address) {
    return IsPostgresAddress(address) ? TPgConnection::Describe(address) : address;
}

std::unique_ptr<IStationDatabase> OpenStationDatabase(const QString& address) {
    if (IsPostgresAddress(address))
        return std::make_unique<TPostgresStationDatabase>(address);
    return std::make_unique<TSqliteStationDatabase>(address);
}
