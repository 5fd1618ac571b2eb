// The tables created from the description match it on every engine, and a
// live database that drifted from it is reported column by column.

#include "connection.h"
#include "dberror.h"
#include "schema.h"
#include "testdb.h"

#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

class TstSchema : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The engine of the global data row (a test's own rows have their own tags).

private slots:
    void initTestCase_data() { addEngineRows(); }

    void createdTablesMatchTheDescription()
    {
        Connection c(freshDatabase(driver(), dir), "tst");
        QCOMPARE(schema::differences(c.database(), c.dialect()), QStringList());
    }

    void driftIsReported()
    {
        Connection c(freshDatabase(driver(), dir), "tst");
        exec(c.name(), "DROP TABLE ENEM_OBSERVACOES");
        exec(c.name(), "CREATE TABLE ENEM_OBSERVACOES (ANO VARCHAR(4), OBSERVACOES VARCHAR(200))");
        const QStringList found = schema::differences(c.database(), c.dialect());
        // The narrower column, and the history triggers the new table lacks.
        QCOMPARE(found.filter("largura").size(), 1);
        for (const QString &f : found)
            QVERIFY2(f.contains("ENEM_OBSERVACOES"), qPrintable(f));
    }

    // A catalogue query that fails is an error, not a missing table.
    void failedQueryIsAnError()
    {
        Connection c(freshDatabase(driver(), dir), "tst");
        QSqlDatabase db = c.database();
        db.close();
        QVERIFY_THROWS_EXCEPTION(DbError, schema::differences(db, c.dialect()));
        db.close();  // the failure opened a lost connection again
        QVERIFY_THROWS_EXCEPTION(DbError, schema::missingTableStatements(db, c.dialect()));
    }

    void uniqueKeysHold()
    {
        Connection c(freshDatabase(driver(), dir), "tst");
        exec(c.name(), "INSERT INTO ENEM_OBSERVACOES (ANO, OBSERVACOES) VALUES ('2012', 'a')");
        QSqlQuery q(c.database());
        QVERIFY(!q.exec("INSERT INTO ENEM_OBSERVACOES (ANO, OBSERVACOES) VALUES ('2012', 'b')"));
    }

    void fixedTextIsPadded()
    {
        Connection c(freshDatabase(driver(), dir), "tst");
        QCOMPARE(schema::columnType(*schema::table("ENEM_CERTIFICADO")->column("SEXO"), c.dialect()).left(4), QString("CHAR"));
    }
};

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
