#include "stationdatabase.h"
#include "pgstationdatabase.h"
#include "sqlitestationdatabase.h"

bool IsPostgresSpec(const QString& spec) {
    return spec.startsWith("postgresql://") || spec.startsWith("postgres://");
}

QString DescribeStore(const QString& spec) {
    return IsPostgresSpec(spec) ? TPgConnection::Describe(spec) : spec;
}

std::unique_ptr<IStationDatabase> OpenStationDatabase(const QString& spec) {
    if (IsPostgresSpec(spec))
        return std::make_unique<TPostgresStationDatabase>(spec);
    return std::make_unique<TSqliteStationDatabase>(spec);
}
