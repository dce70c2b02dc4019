/*
 * Brings a store's schema up to date by running versioned steps through the callbacks in
 * TSchemaEngine, so one loop serves each engine. Each step runs in its own transaction. That
 * transaction creates schema_version if needed and reads its version, then applies the step only
 * if the stored version is older, replacing the stored version with the step's. A failed step is
 * rolled back and rethrown with the store's name. A store newer than the last step stops the run.
 */
#include "schemamigration.h"

#include <stdexcept>

int MigrateSchema(const TSchemaEngine& engine, const std::vector<TSchemaStep>& steps,
                  const QString& storeName) {
    // An empty list makes newest 0 and runs no step, so the function returns 0 without touching
    // the store.
    const int newest = steps.empty() ? 0 : steps.back().Version;
    int version = 0;
    for (const TSchemaStep& step : steps) {
        // The version is read again inside each transaction: another replica starting at the
        // same time may have applied the step meanwhile.
        engine.Begin();
        try {
            engine.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            version =
                int(engine.QueryNumber("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
            if (version < step.Version) {
                engine.Exec(step.Sql);
                // Deleting first keeps schema_version at a single row, which MAX then reads.
                engine.Exec("DELETE FROM schema_version");
                const QByteArray record =
                    QByteArray("INSERT INTO schema_version (version) VALUES (") +
                    QByteArray::number(step.Version) + ")";
                engine.Exec(record.constData());
                version = step.Version;
            }
            engine.Commit();
        } catch (const std::exception& e) {
            // The rollback runs before the wrapped error is thrown, so the failed step leaves no
            // changes behind.
            engine.Rollback();
            throw std::runtime_error(QString("the store %1 could not be brought to schema "
                                             "version %2: %3")
                                         .arg(storeName)
                                         .arg(step.Version)
                                         .arg(QString::fromUtf8(e.what()))
                                         .toStdString());
        }
        // Checked after each commit: a store already at version 3 while the steps end at 2 stops
        // start-up.
        if (version > newest)
            throw std::runtime_error(QString("the store %1 has schema version %2, newer than "
                                             "this sonavire-service knows (%3); run a newer "
                                             "sonavire-service")
                                         .arg(storeName)
                                         .arg(version)
                                         .arg(newest)
                                         .toStdString());
    }
    return version;
}
