#pragma once
// Databases for the tests: a fresh SQLite file, or the PostgreSQL cluster that
// the test run started (its address is in <servers>/pg.env). Each database
// gets the schema created from the description.

#include "connection.h"
#include "demo.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <memory>

namespace vellacor::testing {

inline QString serversDir()
{
    return qEnvironmentVariable("VELLACOR_SERVERS_DIR");
}

// The running PostgreSQL test server; fails the test when it is not running.
inline DatabaseSettings postgresSettings()
{
    DatabaseSettings s;
    s.driver = Dialect::PostgreSql;
    QFile env(QDir(serversDir()).filePath("pg.env"));
    if (!env.open(QIODevice::ReadOnly))
        qFatal("PostgreSQL test server is not running (no %s)", qPrintable(env.fileName()));
    QTextStream in(&env);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "PG_HOST") s.host = value;
        else if (key == "PG_PORT") s.port = value.toInt();
        else if (key == "PG_DATABASE") s.name = value;
        else if (key == "PG_USER") s.user = value;
    }
    // Each test program works in a database of its own, so test programs may
    // run side by side on the one server.
    const QString own = QStringLiteral("t_") + QCoreApplication::applicationName().toLower().remove(QRegularExpression("[^a-z0-9_]"));
    {
        Connection admin(s, "test-admin");
        QSqlQuery q(admin.database());
        q.exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(own));
        if (!q.next() && !q.exec(QStringLiteral("CREATE DATABASE %1").arg(own)))
            qFatal("cannot create test database %s", qPrintable(own));
    }
    s.name = own;
    return s;
}

inline DatabaseSettings sqliteSettings(const QString &file)
{
    DatabaseSettings s;
    s.driver = Dialect::Sqlite;
    s.name = file;
    return s;
}

// PostgreSQL at a server on 127.0.0.1 that never answers (SilentServer),
// waited for at most two seconds.
inline DatabaseSettings silentPostgres(int port)
{
    DatabaseSettings s;
    s.driver = Dialect::PostgreSql;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.name = s.user = QStringLiteral("vellacor");
    s.connectTimeoutSeconds = 2;
    return s;
}

// A database with an empty schema. For SQLite a new file in `dir`; for
// PostgreSQL the test server's database with its tables dropped and created.
inline DatabaseSettings freshDatabase(Dialect driver, const QTemporaryDir &dir, bool seed = false)
{
    const DatabaseSettings s = driver == Dialect::Sqlite
                                   ? sqliteSettings(dir.filePath(QStringLiteral("t%1.db").arg(rand())))
                                   : postgresSettings();
    Connection c(s, "test-setup");
    schema::dropTables(c.database());
    schema::createTables(c.database(), c.dialect());
    if (seed)
        demo::seedDemo(c.database());
    return s;
}

// Writes an INI file for the programs; returns its path.
inline QString writeIni(const QTemporaryDir &dir, const DatabaseSettings &db, const QString &extra = {})
{
    const QString path = dir.filePath("vellacor.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&f);
    out << "[database]\n"
        << "driver=" << (db.driver == Dialect::Sqlite ? "sqlite" : "postgresql") << "\n"
        << "name=" << db.name << "\n";
    if (!db.host.isEmpty())
        out << "host=" << db.host << "\nport=" << db.port << "\nuser=" << db.user << "\n";
    out << extra;
    return path;
}

// Runs one statement with positional values (test set-up and checks only).
inline QSqlQuery exec(const QString &connection, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (values.isEmpty()) {  // DDL cannot be prepared on every engine
        if (!q.exec(sql))
            qFatal("exec failed: %s", qPrintable(sql));
        return q;
    }
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(sql));
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        qFatal("exec failed: %s", qPrintable(sql));
    return q;
}

inline const char *driverTag(Dialect d)
{
    return d == Dialect::Sqlite ? "sqlite" : "postgresql";
}

// The engines the database tests run on.
inline constexpr Dialect testEngines[] = {Dialect::Sqlite, Dialect::PostgreSql};

// A data table with one row per engine: column "engine" (the driver as an
// int), rows tagged by driverTag(). A test program that runs every test on
// each engine makes it its global table: initTestCase_data() { addEngineRows(); }
inline void addEngineRows()
{
    QTest::addColumn<int>("engine");
    for (const Dialect engine : testEngines)
        QTest::newRow(driverTag(engine)) << int(engine);
}

// The engine of the global table's current row (addEngineRows).
inline Dialect driver()
{
    QFETCH_GLOBAL(int, engine);
    return Dialect(engine);
}

} // namespace vellacor::testing
