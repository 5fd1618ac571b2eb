// The forward-only cursor on both engines: the same fields and values as the
// dataset gives for the same statement (stored forms of other programs
// included), rows handed over before the read ends, a read that fails on the
// way an error rather than an end, and the connection left as it was found.

#include "connection.h"
#include "cursor.h"
#include "dataset.h"
#include "enginehandles.h"
#include "failingread.h"
#include "testdb.h"

#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

class TstCursor : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Connection> conn;

    // The columns a listing reads: every stored column, one of a joined
    // table, and expressions the schema does not know.
    static QString listing()
    {
        return QStringLiteral("SELECT EC.*, U.SIGLA, NOTA_1 * 2 AS DOBRO, UPPER(NOME_INTERESSADO) AS NOME_U, "
                              "NULL AS NADA, NOTA_1 > 500 AS ACIMA, LENGTH(NOME_INTERESSADO) AS LETRAS "
                              "FROM ENEM_CERTIFICADO EC LEFT JOIN DOLM_UNIDADES U ON U.CODUNIDADE = EC.CODUNIDADE "
                              "WHERE EC.CODUNIDADE = :CODUNIDADE ORDER BY NUM_INSCRICAO");
    }

    std::unique_ptr<Dataset> statement(const QString &sql, int campus = 1)
    {
        auto ds = std::make_unique<Dataset>(conn->name());
        ds->setSql(sql);
        ds->setParamType(QStringLiteral("CODUNIDADE"), FieldType::Integer);
        ds->setParam(QStringLiteral("CODUNIDADE"), campus);
        ds->setDisplayName(QStringLiteral("NOME_INTERESSADO"), QStringLiteral("Nome"));
        return ds;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        conn.reset();
        conn = std::make_unique<Connection>(freshDatabase(driver(), dir), QStringLiteral("tst"));
        const QString n = conn->name();
        exec(n, "INSERT INTO DOLM_UNIDADES (CODUNIDADE, SIGLA) VALUES (1, 'CAMPUS-Á')");
        // As the programs store them, and as another program might: an empty
        // text, a fixed-width text, decimals that need every digit.
        exec(n, "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, DOCUMENTO, NOTA_1, NOTA_2, NOTA_3, NOTA_4, "
                "ANO, SEXO, DT_NASC, DATA_REG, CODUNIDADE, ANO_1) VALUES ('001', 'JOSÉ D''ÁVILA', '', 512.5, 600, "
                "0.30000000000000004, -7.25, '2012', 'Feminino', '1990-05-03 00:00:00', '2013-03-01 10:11:12', 1, 2012)");
        exec(n, "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) VALUES ('002', 'ana', '2012', 1)");
        exec(n, "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) VALUES ('900', 'OUTRO', '2012', 2)");
        if (driver() == Dialect::Sqlite)  // forms only an engine without types holds
            exec(n, "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, NOTA_1, NOTA_2, DT_NASC, DATA_REG, "
                    "DT_CONCLUSAO_ENS_MEDIO, ANO_1, CODUNIDADE) VALUES ('003', 2012, 'abc', '7,5', '1990-05-03T08:09:10', "
                    "'2013-03-01', 'não é data', '2012', 1)");
        else
            exec(n, "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, DATA_REG, CODUNIDADE) "
                    "VALUES ('003', '2012', '2013-03-01 10:11:12.345', 1)");
    }

    void cleanup() { conn.reset(); }

    // Field by field and value by value what the dataset gives for the
    // statement: the text, the value, no value, and the UTF-8 the writers take.
    void readsAsTheDataset(const QString &sql)
    {
        auto ds = statement(sql);
        ds->open();
        std::unique_ptr<Cursor> cursor;
        try {
            cursor = std::make_unique<Cursor>(*ds);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        Cursor &rows = *cursor;
        QCOMPARE(rows.fieldCount(), ds->fieldCount());
        for (int i = 0; i < ds->fieldCount(); ++i) {
            QCOMPARE(rows.field(i).name, ds->field(i).name);
            QCOMPARE(rows.field(i).displayName, ds->field(i).displayName);
            QCOMPARE(int(rows.field(i).type), int(ds->field(i).type));
            QCOMPARE(rows.field(i).width, ds->field(i).width);
            QCOMPARE(rows.fieldIndex(ds->field(i).name), i);
        }
        for (int row = 0; row < ds->rowCount(); ++row) {
            ds->setCurrentRow(row);
            QVERIFY(rows.next());
            for (int i = 0; i < ds->fieldCount(); ++i) {
                const QString where = QStringLiteral("row %1, %2").arg(row).arg(ds->field(i).name);
                QVERIFY2(rows.displayText(i) == ds->displayText(i),
                         qPrintable(where + ": " + rows.displayText(i) + " <> " + ds->displayText(i)));
                QVERIFY2(rows.value(i) == ds->value(i), qPrintable(where));
                QCOMPARE(rows.isNull(i), ds->value(i).isNull());
                QVERIFY2(rows.utf8(i) == ds->displayText(i).toUtf8(),
                         qPrintable(where + ": " + rows.utf8(i).toByteArray() + " <> " + ds->displayText(i)));
            }
        }
        QVERIFY(!rows.next());
        QCOMPARE(rows.rowsRead(), qint64(ds->rowCount()));
    }

    void readsStoredRowsAsTheDataset() { readsAsTheDataset(listing()); }

    // Numbers and dates whose texts are written without the general
    // formatter: every digit a double needs, the largest and smallest,
    // whole numbers, early years.
    void readsNumbersAndDatesAsTheDataset()
    {
        const QStringList numbers{"1e21", "1e-7", "123456789.125", "-0.0", "5e-324", "1.7976931348623157e308",
                                  "0.1", "-7.25", "100", "2.5e-5", "0.30000000000000004", "-123456789012345678"};
        QStringList lines;
        for (const QString &n : numbers)
            lines << QStringLiteral("SELECT CAST(%1 AS DOUBLE PRECISION) AS X, CAST(%2 AS BIGINT) AS N").arg(n).arg(n.contains('e') ? "7" : n.section('.', 0, 0));
        readsAsTheDataset(lines.join(QStringLiteral(" UNION ALL ")));
        for (const char *moment : {"0099-01-02 00:00:00", "2013-03-01 00:00:01", "1999-12-31 23:59:59", "2012-02-29"})
            exec(conn->name(), QStringLiteral("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE, DT_NASC) VALUES (?, '2012', 1, ?)"),
                 {QString::fromLatin1(moment), QString::fromLatin1(moment)});
        readsAsTheDataset(QStringLiteral("SELECT NUM_INSCRICAO, DT_NASC FROM ENEM_CERTIFICADO WHERE CODUNIDADE = :CODUNIDADE ORDER BY 1"));
    }

    void emptyResultIsDescribed()
    {
        auto ds = statement(listing(), 7);
        Cursor rows(*ds);
        ds->open();
        QCOMPARE(rows.fieldCount(), ds->fieldCount());
        QCOMPARE(int(rows.field(ds->fieldIndex("DOBRO")).type), int(ds->field("DOBRO")->type));
        QVERIFY(!rows.next());
        QVERIFY(!rows.next());
    }

    // Rows are handed over as they arrive; a read that fails on a later row
    // is an error at that point, never an end.
    void failedReadIsAnErrorNotAnEnd()
    {
        auto ds = statement(failingOnRow(driver(), 50000));
        qint64 seen = 0;
        try {
            Cursor rows(*ds);
            while (rows.next())
                seen = rows.rowsRead();
            QFAIL(qPrintable(QStringLiteral("a failed read ended after %1 rows").arg(seen)));
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("A leitura do banco de dados foi interrompida antes do fim.")),
                     qPrintable(e.message()));
        }
        QVERIFY2(seen > 0 && seen < 50000, qPrintable(QString::number(seen)));
        // The connection reads on.
        auto again = statement(listing());
        Cursor rows(*again);
        QVERIFY(rows.next());
    }

    // Finished or left half read, the cursor leaves no transaction behind; it
    // never ends the caller's own; a write while it reads is refused, not
    // left to die with the read.
    void leavesTheConnectionAsItFound()
    {
        const QString insert = QStringLiteral("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE) VALUES (?, '2012', 1)");
        auto ds = statement(listing());
        {
            Cursor rows(*ds);
            QVERIFY(rows.next());
        }
        QVERIFY(!insideTransaction(conn->database()));
        exec(conn->name(), insert, {QStringLiteral("010")});

        QSqlDatabase db = conn->database();
        QVERIFY(db.transaction());
        exec(conn->name(), insert, {QStringLiteral("011")});
        {
            Cursor rows(*ds);
            while (rows.next()) {
            }
        }
        QVERIFY(insideTransaction(db));
        QVERIFY(db.rollback());
        QSqlQuery count = exec(conn->name(), QStringLiteral("SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO IN ('010', '011')"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);

        if (driver() == Dialect::PostgreSql) {  // while batches are still to come
            auto longer = statement(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 10000) "
                                                   "SELECT I FROM N"));
            Cursor rows(*longer);
            QVERIFY(rows.next());
            QSqlQuery q(db);
            QVERIFY(q.prepare(insert));
            q.bindValue(0, QStringLiteral("012"));
            QVERIFY(!q.exec());
        }
    }
};

QTEST_GUILESS_MAIN(TstCursor)
#include "tst_cursor.moc"
