// The name search on both engines: names found as they are typed (accents
// and letter case aside, typed wildcards taken as themselves), the index
// kept by every write, an older database given the indexes by the upgrade,
// and the engine answering from the index rather than reading the table.

#include "connection.h"
#include "dataset.h"
#include "schema.h"
#include "searchindex.h"
#include "testdb.h"
#include "testrows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

const struct {
    const char *number, *name;
} candidates[] = {
    {"100", "JOSÉ DA SILVA"}, {"200", "JOSE CARLOS"},  {"300", "josé lima"},
    {"400", "MARIA JOSEFA"},  {"500", "ANA PAULA"},   {"600", "PEDRO D'ÁVILA"},
};

} // namespace

class TstSearchIndex : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Connection> conn;

    void open(Dialect engine)
    {
        conn.reset();
        conn = std::make_unique<Connection>(freshDatabase(engine, dir), "tst");
        for (const auto &c : candidates)
            insertCandidate(conn->name(), c.number, c.name);
    }

    // The registration numbers whose name contains the typed text, in order;
    // found by name, or by rowid as the certificate dataset finds them.
    QStringList found(const QString &typed, bool byRowid = false)
    {
        const searchindex::NameCondition c = searchindex::nameContains(
            conn->dialect(), typed, "F_NOME", byRowid ? QStringLiteral("EC.rowid") : QString());
        Dataset ds(conn->name());
        ds.setSql("SELECT NUM_INSCRICAO FROM ENEM_CERTIFICADO EC WHERE CODUNIDADE = 1 AND " + c.sql
                  + " ORDER BY NUM_INSCRICAO");
        ds.setParamType("F_NOME", FieldType::Text);
        ds.setParam("F_NOME", c.pattern);
        ds.open();
        QStringList numbers;
        for (int r = 0; r < ds.rowCount(); ++r)
            numbers << ds.valueAt(r, 0).toString();
        return numbers;
    }

    // The engine's plan for the certificate dataset's name search (without
    // its campus, which other indexes could serve).
    QString plan()
    {
        const searchindex::NameCondition c = searchindex::nameContains(conn->dialect(), "JOSE", "F_NOME", "EC.rowid");
        QString sql = "SELECT * FROM ENEM_CERTIFICADO EC WHERE " + c.sql;
        sql.replace(":F_NOME", "'" + c.pattern + "'");
        QSqlQuery q(conn->database());
        if (conn->dialect() == Dialect::PostgreSql) {
            // A table this small is read whole at any rate: only whether the
            // index can answer the statement's expression is in question.
            exec(conn->name(), "SET enable_seqscan = off");
            q.exec("EXPLAIN " + sql);
        } else {
            q.exec("EXPLAIN QUERY PLAN " + sql);
        }
        QStringList lines;
        while (q.next())
            lines << q.value(q.record().count() - 1).toString();
        return lines.join('\n');
    }

private slots:
    void initTestCase_data() { addEngineRows(); }
    void cleanup() { conn.reset(); }

    void nameKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("accents and case") << QString::fromUtf8("José Conceição") << "JOSE CONCEICAO";
        QTest::newRow("every vowel") << QString::fromUtf8("ÀÁÂÃÄ èéêë ÌÍÎÏ òóôõö ÙÚÛÜ ñ ý") << "AAAAA EEEE IIII OOOOO UUUU N Y";
        QTest::newRow("combining accent") << QString::fromUtf8("JOSE\u0301") << "JOSE";
        QTest::newRow("apostrophe kept") << QString::fromUtf8("d'Ávila") << "D'AVILA";
    }

    void nameKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(searchindex::nameKey(text), key);
    }

    void namesFoundAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("numbers");
        const QStringList joses{"100", "200", "300", "400"};
        QTest::newRow("without accent") << "JOSE" << joses;
        QTest::newRow("lower case with accent") << QString::fromUtf8("josé") << joses;
        QTest::newRow("as written") << QString::fromUtf8("José") << joses;
        QTest::newRow("across words") << "e da s" << QStringList{"100"};
        QTest::newRow("inside a word") << "OSEF" << QStringList{"400"};
        QTest::newRow("shorter than a trigram") << "DA" << QStringList{"100"};
        QTest::newRow("shorter, with an accent") << QString::fromUtf8("sé") << QStringList{"100", "200", "300", "400"};
        QTest::newRow("shorter, punctuation") << "D'" << QStringList{"600"};
        QTest::newRow("apostrophe") << "D'AVILA" << QStringList{"600"};
        // As wildcards these would match "ANA" and every name.
        QTest::newRow("underscore as itself") << "A_A" << QStringList{};
        QTest::newRow("percent as itself") << "%" << QStringList{};
        QTest::newRow("backslash as itself") << "\\" << QStringList{};
    }

    void namesFoundAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, numbers);
        open(driver());
        QCOMPARE(found(typed), numbers);
        QCOMPARE(found(typed, true), numbers);
        // The same once the rows written are in the index proper.
        QCOMPARE(searchindex::catchUp(conn->name()), conn->dialect() == Dialect::Sqlite ? 6 : 0);
        QCOMPARE(found(typed), numbers);
        QCOMPARE(found(typed, true), numbers);
    }

    // The index follows inserts, changed names and deletes, and the stored
    // names keep their text.
    void indexFollowsWrites()
    {
        open(driver());
        searchindex::catchUp(conn->name());
        exec(conn->name(), QString::fromUtf8("UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'JOSÉ PAULO' WHERE NUM_INSCRICAO = '500'"));
        exec(conn->name(), "UPDATE ENEM_CERTIFICADO SET CPF = '1' WHERE NUM_INSCRICAO = '200'");
        exec(conn->name(), "DELETE FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = '100'");
        insertCandidate(conn->name(), "700", QString::fromUtf8("JOSÉ NOVO"));
        QCOMPARE(found("jose"), (QStringList{"200", "300", "400", "500", "700"}));
        QCOMPARE(found("ANA"), QStringList{});
        QSqlQuery q = exec(conn->name(), "SELECT NOME_INTERESSADO FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = '300'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString::fromUtf8("josé lima"));
    }

    // Rows written wait in a queue until the programs bring them into the
    // index: waiting or in, written once or changed since, they are found
    // all the same; within a transaction they go with its commit.
    void indexFollowsManyWrites()
    {
        open(driver());
        QSqlDatabase db = conn->database();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                          "VALUES (?, ?, '2013', 1)"));
        for (int i = 0; i < 1100; ++i) {
            q.addBindValue(QString::number(10000 + i));
            q.addBindValue(QString::fromUtf8("ZULMIRA CONCEIÇÃO %1").arg(i));
            QVERIFY(q.exec());
            if (i == 599)
                QCOMPARE(searchindex::catchUp(conn->name(), 500), conn->dialect() == Dialect::Sqlite ? 606 : 0);
        }
        QCOMPARE(searchindex::catchUp(conn->name(), 1000), 0);  // fewer are waiting
        QVERIFY(db.commit());
        QCOMPARE(found("zulmira conceicao").size(), 1100);
        // One written early (indexed by now) and one of the last (still waiting).
        exec(conn->name(), QString::fromUtf8("UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'JOSÉ ANTES' WHERE NUM_INSCRICAO = '10003'"));
        exec(conn->name(), QString::fromUtf8("UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'JOSÉ DEPOIS' WHERE NUM_INSCRICAO = '11099'"));
        exec(conn->name(), "DELETE FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO IN ('10004', '11098')");
        QCOMPARE(found("zulmira conceicao").size(), 1096);
        QCOMPARE(found("JOSE "), (QStringList{"100", "10003", "11099", "200", "300"}));
        QCOMPARE(found("ZULMIRA CONCEICAO 1099", true), QStringList{});
        QCOMPARE(found("ZULMIRA CONCEICAO 105", true).size(), 11);  // 105, 1050-1059
        searchindex::catchUp(conn->name());
        QCOMPARE(found("zulmira conceicao").size(), 1096);
        QCOMPARE(found("JOSE "), (QStringList{"100", "10003", "11099", "200", "300"}));
        QCOMPARE(found("ZULMIRA CONCEICAO 1099", true), QStringList{});
    }

    // Another program writing the table (no session of ours, the database's
    // triggers on, no key function) still gets its rows found.
    void writesOfAnotherProgram()
    {
        if (driver() != Dialect::Sqlite)
            QSKIP("the engine's own index has no queue");
        open(driver());
        QProcess sqlite;
        sqlite.start("sqlite3", {conn->settings().name, QString::fromUtf8(
                                     "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                                     "VALUES ('999', 'JOSÉ DE FORA', '2012', 1); "
                                     "UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'ANA MUDADA' WHERE NUM_INSCRICAO = '200';")});
        QVERIFY(sqlite.waitForFinished(30000));
        QCOMPARE(sqlite.exitCode(), 0);
        QCOMPARE(found("jose"), (QStringList{"100", "300", "400", "999"}));
        searchindex::catchUp(conn->name());
        QCOMPARE(found("jose"), (QStringList{"100", "300", "400", "999"}));
        QCOMPARE(found("mudada"), QStringList{"200"});
    }

    // A session that queued nothing (triggers off, none of its own) leaves
    // rows out: check-db says so and the upgrade takes them in.
    void rowsLeftOutAreTakenIn()
    {
        if (driver() != Dialect::Sqlite)
            QSKIP("the engine's own index misses no row");
        open(driver());
        QProcess sqlite;
        sqlite.start("sqlite3", {conn->settings().name});
        QVERIFY(sqlite.waitForStarted());
        sqlite.write(QString::fromUtf8(".dbconfig enable_trigger off\n"
                                       "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                                       "VALUES ('999', 'JOSÉ ESQUECIDO', '2012', 1);\n")
                         .toUtf8());
        sqlite.closeWriteChannel();
        QVERIFY(sqlite.waitForFinished(30000));
        QCOMPARE(sqlite.exitCode(), 0);
        QVERIFY(!found("esquecido").contains("999"));
        QCOMPARE(schema::differences(conn->database(), conn->dialect()),
                 QStringList{"ENEM_CERTIFICADO: índice da pesquisa por nome ausente ou incompleto"});
        for (const QString &sql : schema::missingTableStatements(conn->database(), conn->dialect()))
            exec(conn->name(), sql);
        QCOMPARE(found("esquecido"), QStringList{"999"});
        QCOMPARE(schema::differences(conn->database(), conn->dialect()), QStringList());
    }

    // A database made before the indexes: check-db names what it lacks, the
    // upgrade builds it from the rows already there, and then nothing is missing.
    void upgradeBuildsTheIndexes()
    {
        open(driver());
        const QString dropped[] = {"ENEM_CERT_ORDEM_NOME", "ENEM_CERT_ORDEM_LIVRO"};
        for (const QString &index : dropped)
            exec(conn->name(), "DROP INDEX " + index);
        if (conn->dialect() == Dialect::Sqlite) {
            for (const char *trigger : {"ENEM_CERTIFICADO_BUSCA_I", "ENEM_CERTIFICADO_BUSCA_U", "ENEM_CERTIFICADO_BUSCA_D"})
                exec(conn->name(), QStringLiteral("DROP TRIGGER %1").arg(trigger));
            exec(conn->name(), "DROP TABLE ENEM_CERTIFICADO_BUSCA");
            exec(conn->name(), "CREATE VIRTUAL TABLE ENEM_CERTIFICADO_BUSCA USING fts5(CHAVE, NOME_INTERESSADO UNINDEXED, tokenize='trigram')");
        } else {
            exec(conn->name(), "DROP INDEX ENEM_CERT_BUSCA_NOME");
        }
        insertCandidate(conn->name(), "800", QString::fromUtf8("JOSÉ DEPOIS"));

        const QStringList missing = schema::differences(conn->database(), conn->dialect());
        QCOMPARE(missing.size(), 3);
        QVERIFY2(missing.last().contains("nome"), qPrintable(missing.join('\n')));

        const QStringList statements = schema::missingTableStatements(conn->database(), conn->dialect());
        QVERIFY(!statements.isEmpty());
        for (const QString &sql : statements)
            exec(conn->name(), sql);
        QCOMPARE(schema::differences(conn->database(), conn->dialect()), QStringList());
        QCOMPARE(schema::missingTableStatements(conn->database(), conn->dialect()), QStringList());
        QCOMPARE(found("JOSE"), (QStringList{"100", "200", "300", "400", "800"}));
        insertCandidate(conn->name(), "900", QString::fromUtf8("JOSÉ MAIS TARDE"));
        QCOMPARE(found("JOSE").size(), 6);
        searchindex::catchUp(conn->name());
        QCOMPARE(found("JOSE").size(), 6);
    }

    // The certificate rows come from the name index, not from reading the table.
    void engineAnswersFromTheIndex()
    {
        open(driver());
        const QString answer = plan();
        if (conn->dialect() == Dialect::Sqlite) {
            QVERIFY2(answer.contains("ENEM_CERTIFICADO_BUSCA VIRTUAL TABLE INDEX"), qPrintable(answer));
            QVERIFY2(!answer.contains(QRegularExpression("SCAN EC( |$)")), qPrintable(answer));
        } else {
            QVERIFY2(answer.contains("enem_cert_busca_nome"), qPrintable(answer));
            QVERIFY2(!answer.contains("Seq Scan"), qPrintable(answer));
        }
    }
};

QTEST_GUILESS_MAIN(TstSearchIndex)
#include "tst_searchindex.moc"
