#pragma once
// Brings a database's schema to the newest version, one step at a time, the same way on every
// engine: each step and the new version number in one transaction.

#include "stationdatabase.h"

#include <QString>
#include <functional>
#include <vector>

struct TSchemaEngine {
    // Starts a transaction that no other process migrates alongside (SQLite: BEGIN IMMEDIATE;
    // PostgreSQL: BEGIN and a transaction-scoped advisory lock).
    std::function<void()> Begin;
    std::function<void(const char* sql)> Exec; // may run several statements
    std::function<int64_t(const char* sql)> QueryNumber;
    std::function<void()> Commit;
    std::function<void()> Rollback;
};

// Applies the steps newer than the stored version. Throws std::runtime_error when a step fails
// (that step's changes are rolled back) or when the store is newer than the steps know.
// Returns the version the store has afterwards.
int MigrateSchema(const TSchemaEngine& engine, const std::vector<TSchemaStep>& steps,
                  const QString& storeName);
