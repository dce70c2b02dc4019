#pragma once
// A database of its own on the tests' PostgreSQL server (peers/postgres.sh), dropped after the
// test whoever is still connected.

#include "pgconnection.h"
#include "ports.h"

#include <QCoreApplication>
#include <QString>
#include <atomic>

class TPgTestDatabase {
public:
    TPgTestDatabase()
        : Name(QString("t%1_%2").arg(QCoreApplication::applicationPid()).arg(Next()++)) {
        TPgConnection admin(AdminUri());
        admin.Exec(("DROP DATABASE IF EXISTS " + Name.toStdString() + " WITH (FORCE)").c_str());
        admin.Exec(("CREATE DATABASE " + Name.toStdString()).c_str());
    }
    ~TPgTestDatabase() {
        try {
            TPgConnection admin(AdminUri());
            admin.Exec(("DROP DATABASE IF EXISTS " + Name.toStdString() + " WITH (FORCE)").c_str());
        } catch (const std::exception&) {
            // The server is gone; its data folder goes with the fixture.
        }
    }
    TPgTestDatabase(const TPgTestDatabase&) = delete;
    TPgTestDatabase& operator=(const TPgTestDatabase&) = delete;

    QString Uri() const {
        return QString("postgresql://sonavire@127.0.0.1:%1/%2").arg(PostgresPort).arg(Name);
    }
    static QString AdminUri() {
        return QString("postgresql://sonavire@127.0.0.1:%1/postgres").arg(PostgresPort);
    }

    const QString Name;

private:
    static std::atomic<int>& Next() {
        static std::atomic<int> n{0};
        return n;
    }
};
