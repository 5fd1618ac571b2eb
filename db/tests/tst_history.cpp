// The history on a real SQLite file and the test PostgreSQL server: each
// write of a program recorded with its context in the write's transaction,
// nothing for a write that did not happen, writes of other programs recorded
// too, and a chain that names the first row changed or removed afterwards.

#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "history.h"
#include "printregister.h"
#include "historydb.h"
#include "testdb.h"

#include <QProcess>
#include <QSqlError>
#include <QSysInfo>
#include <QtConcurrent>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

// A connection of another program: plain Qt SQL, none of the programs' set-up.
class OutsideConnection {
public:
    // Connection names are global to the process, so a running number keeps several of these
    // apart. An empty `user` means the account in the settings, and it matters for PostgreSQL
    // alone. A connection that cannot open ends the whole test program through qFatal, since a
    // constructor has no result to report.
    OutsideConnection(const DatabaseSettings &s, const QString &user = {}) : m_name(QStringLiteral("outside%1").arg(++count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(s.driver == Dialect::Sqlite ? "QSQLITE" : "QPSQL", m_name);
        db.setDatabaseName(s.name);
        // SQLite needs no more than the file path set above; host, port and account apply to the
        // server.
        if (s.driver == Dialect::PostgreSql) {
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(user.isEmpty() ? s.user : user);
        }
        if (!db.open())
            qFatal("outside connection: %s", qPrintable(db.lastError().text()));
    }
    // The `false` fetches the connection without reopening it. That handle is a temporary, gone at
    // the end of its statement, so no copy is left when removeDatabase runs; Qt warns about a
    // connection still in use otherwise.
    ~OutsideConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The destructor removes the connection by name, so a copy would take it away from under the
    // other object.
    OutsideConnection(const OutsideConnection &) = delete;
    OutsideConnection &operator=(const OutsideConnection &) = delete;

    QString name() const { return m_name; }
    // Runs a statement; the driver's message when it fails.
    QString run(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // Success gives an empty string, so a caller can compare with QString() and see the
        // driver's message in the failure output.
        if (values.isEmpty())  // DDL cannot be prepared on every engine
            return q.exec(sql) ? QString() : q.lastError().text();
        q.prepare(sql);
        // The values go to the `?` marks by position, in list order.
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() ? QString() : q.lastError().text();
    }

private:
    // Shared by the instances and not locked: create these objects on one thread.
    static inline int count = 0;
    QString m_name;
};

// The highest history number so far, or 0 when there is no row, because MAX over nothing is NULL.
// Tests take it as a mark before they write and then expect `mark + 1`, `mark + 2` and so on,
// without assuming that the history starts empty.
qint64 lastHistoryId(const QString &connection)
{
    QSqlQuery q = exec(connection, "SELECT COALESCE(MAX(ID), 0) FROM ENEM_HISTORICO_GRAVACOES");
    q.next();
    return q.value(0).toLongLong();
}

// The changes recorded after the history row `after`, oldest first.
QList<history::Change> changesAfter(const QString &connection, qint64 after, const history::Filter &filter = {})
{
    // The callback answers false at the first row at or below the mark. That suits a reader that
    // goes from the newest row back; if rows came oldest first and reading stopped at false, the
    // changes wanted here would be lost.
    QList<history::Change> out;
    history::read(connection, filter, [&](const history::Change &c) {
        if (c.id <= after)
            return false;
        out << c;
        return true;
    });
    // One history row gives several changes with the same id, one per column. The stable sort puts
    // the rows in order of writing and leaves the columns of a row as they were read: ids 8, 8, 7
    // become 7, 8, 8 with both 8s in their former order. The tests compare column lists, so a
    // plain sort could make them fail at random.
    std::stable_sort(out.begin(), out.end(), [](const history::Change &a, const history::Change &b) { return a.id < b.id; });
    return out;
}

// A column appears once for each change to it, so the list shows repeated saves as well.
QStringList columnsOf(const QList<history::Change> &changes)
{
    QStringList out;
    for (const history::Change &c : changes)
        out << c.column;
    return out;
}

// Selects by registration number alone, so a number present on two campuses gives two rows. An
// unknown number gives an open dataset without rows, on which insert() can begin.
std::unique_ptr<Dataset> candidate(const QString &connection, const QString &registration)
{
    auto ds = std::make_unique<Dataset>(connection);
    ds->setSql("SELECT * FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = :N");
    ds->setParam("N", registration);
    ds->setUpdateTable("ENEM_CERTIFICADO");
    ds->open();
    return ds;
}

// Inserts one row with six columns filled, the year fixed at 2012. The history therefore shows six
// changes for it, a number several tests count on, under a key such as `123/2012/1`. Adding a
// column here changes those counts.
void addCandidate(const QString &connection, const QString &registration, const QString &name, double grade,
                  const QString &cpf = "11122233344", int campus = 1)
{
    exec(connection,
         "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, CPF, ANO, CODUNIDADE, NOTA_1) VALUES (?, ?, ?, ?, ?, ?)",
         {registration, name, cpf, "2012", campus, grade});
}

// Lets a tamperer change the history: the guards that refuse it go first.
void dropGuards(const OutsideConnection &c, Dialect engine)
{
    // The SQLite schema has one trigger against updates and one against deletes, while on
    // PostgreSQL a single trigger covers both.
    const QStringList drops =
        engine == Dialect::Sqlite
            ? QStringList{"DROP TRIGGER ENEM_HISTORICO_GRAVACOES_PROTEGE_U", "DROP TRIGGER ENEM_HISTORICO_GRAVACOES_PROTEGE_D"}
            : QStringList{"DROP TRIGGER enem_historico_protege ON ENEM_HISTORICO_GRAVACOES"};
    // A failed QVERIFY2 marks the running test as failed but returns from this helper alone; the
    // test goes on.
    for (const QString &sql : drops)
        QVERIFY2(c.run(sql).isEmpty(), qPrintable(sql));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in `_data` supplies the rows for the
// test it is named after. Most tests run once per engine this way; those without a `_data` slot
// name PostgreSQL themselves, because they deal with its functions, triggers or roles. Each test
// asks for a fresh database, so none relies on what another one wrote, and `dir` outlives them
// all.
class TstHistory : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // A save through the data layer (as the pages save): one history row per
    // written row, with each changed column before and after and the
    // connection's context; the view shows one row per changed value.
    void aSaveRecordsEachChangedValue_data() { addEngineRows(); }
    void aSaveRecordsEachChangedValue()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        history::setUser(conn.name(), "1001");
        // The mark is taken before the first write, so whatever the set-up recorded stays out of
        // the comparison.
        const qint64 before = lastHistoryId(conn.name());
        // No such candidate exists yet: the dataset opens empty, the first post() inserts the row
        // and the second updates that same row.
        auto ds = candidate(conn.name(), "123");
        ds->insert();
        ds->setValue("NUM_INSCRICAO", "123");
        ds->setValue("ANO", "2012");
        ds->setValue("CODUNIDADE", 1);
        ds->setValue("NOME_INTERESSADO", "MARIA DA SILVA");
        ds->setValue("NOTA_1", 500.0);
        ds->post();
        ds->edit();
        ds->setValue("NOTA_1", 612.5);
        ds->setValue("NOME_INTERESSADO", "MARIA DA SILVA SOUZA");
        ds->setValue("DT_NASC", QDate(1995, 3, 1));
        ds->post();

        const QList<history::Change> changes = changesAfter(conn.name(), before);
        // The first five entries come from the insert and the last three from the update. Columns
        // left unset do not appear, and the order within a save is not the order of the setValue
        // calls above: ANO was set second but is listed fifth. The indexes 5, 6 and 7 used below
        // depend on this list.
        QCOMPARE(columnsOf(changes), QStringList({"NUM_INSCRICAO", "NOME_INTERESSADO", "NOTA_1", "CODUNIDADE", "ANO",
                                                  "NOME_INTERESSADO", "NOTA_1", "DT_NASC"}));
        const history::Change &inserted = changes.first();
        QCOMPARE(inserted.action, history::actions::Insert);
        QVERIFY(inserted.before.isNull());
        QCOMPARE(inserted.after.toString(), QString("123"));
        const history::Change &grade = changes[6];
        QCOMPARE(grade.action, history::actions::Update);
        QCOMPARE(grade.id, changes[5].id);  // one row for the whole save
        QVERIFY(grade.id != inserted.id);
        QCOMPARE(grade.before.toDouble(), 500.0);
        QCOMPARE(grade.after.toDouble(), 612.5);
        // The displayed text follows Brazilian habits, a decimal comma and day/month/year, while
        // the recorded value still reads as the number 612.5.
        QCOMPARE(history::displayText(grade, grade.after), QString("612,5"));
        QCOMPARE(history::displayText(changes[7], changes[7].after), QString("01/03/1995"));
        QCOMPARE(grade.user, QString("1001"));
        QCOMPARE(grade.workstation, QSysInfo::machineHostName());
        QCOMPARE(grade.program, QCoreApplication::applicationName());
        QCOMPARE(grade.table, QString("ENEM_CERTIFICADO"));
        // The key joins registration number, year and campus with slashes; the same three parts
        // are also stored apart, for filtering.
        QCOMPARE(grade.key, QString("123/2012/1"));
        QCOMPARE(grade.registration, QString("123"));
        QCOMPARE(grade.year, QString("2012"));
        QCOMPARE(grade.campus, std::optional<int>(1));
        // The absolute difference accepts a recorded time slightly ahead of this clock as well as
        // behind it.
        QVERIFY(qAbs(grade.moment.secsTo(QDateTime::currentDateTime())) < 120);

        // Sorted by column name, the three rows are DT_NASC, NOME_INTERESSADO and NOTA_1, which is
        // why the name is at index 1 and the grade at index 2. The view gives values as stored, so
        // the grade has a point here and not the comma of displayText.
        QSqlQuery view = exec(conn.name(), "SELECT COLUNA, ANTES, DEPOIS FROM ENEM_HISTORICO WHERE ID = ? ORDER BY COLUNA",
                              {grade.id});
        QStringList rows;
        while (view.next())
            rows << QStringList{view.value(0).toString(), view.value(1).toString(), view.value(2).toString()}.join('|');
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QString("NOME_INTERESSADO|MARIA DA SILVA|MARIA DA SILVA SOUZA"));
        QCOMPARE(rows[2], QString("NOTA_1|500|612.5"));
        QVERIFY(history::verifyChain(conn.name()).whole());
    }

    // Nothing is recorded for a write that did not happen: rolled back,
    // refused by the database, or missing its row.
    void aWriteThatDidNotHappenLeavesNoHistory_data() { addEngineRows(); }
    void aWriteThatDidNotHappenLeavesNoHistory()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "tst");
        addCandidate(conn.name(), "123", "MARIA", 500);
        const qint64 before = lastHistoryId(conn.name());

        QSqlDatabase db = conn.database();
        // The save runs inside this outer transaction, so its history row has to vanish in the
        // rollback together with the new grade.
        QVERIFY(db.transaction());
        auto ds = candidate(conn.name(), "123");
        ds->edit();
        ds->setValue("NOTA_1", 700.0);
        ds->post();
        QVERIFY(db.rollback());

        // Same number, year and campus as the row added above. The query is run directly because
        // the refusal is the expected result and is read from exec()'s false.
        QSqlQuery duplicate(db);
        duplicate.prepare("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE) VALUES (?, ?, ?)");
        for (const QVariant &v : QVariantList{"123", "2012", 1})
            duplicate.addBindValue(v);
        QVERIFY(!duplicate.exec());

        // Changed elsewhere since it was read: the save misses its row.
        auto stale = candidate(conn.name(), "123");
        // The dataset `stale` still holds the name MARIA from before this update.
        exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'OUTRA' WHERE NUM_INSCRICAO = '123'");
        const qint64 afterOtherSave = lastHistoryId(conn.name());
        // Exactly one higher: the rolled-back save and the refused insert left neither a row nor a
        // gap in the numbering.
        QCOMPARE(afterOtherSave, before + 1);
        stale->edit();
        // The save changes the grade while the other write changed the name. It must fail all the
        // same, so the check for a changed row covers more than the columns being saved.
        stale->setValue("NOTA_1", 800.0);
        QVERIFY_THROWS_EXCEPTION(DbError, stale->post());

        QCOMPARE(lastHistoryId(conn.name()), afterOtherSave);
        QCOMPARE(columnsOf(changesAfter(conn.name(), before)), QStringList{"NOME_INTERESSADO"});
    }

    // A write whose history cannot be stored fails, and stores nothing.
    void aHistoryThatCannotBeWrittenFailsTheWrite_data() { addEngineRows(); }
    void aHistoryThatCannotBeWrittenFailsTheWrite()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        addCandidate(conn.name(), "123", "MARIA", 500);
        // The view goes first, since PostgreSQL refuses to drop a table that a view still depends
        // on. The recording triggers on ENEM_CERTIFICADO stay, and now have nowhere to write.
        exec(conn.name(), "DROP VIEW ENEM_HISTORICO");
        exec(conn.name(), "DROP TABLE ENEM_HISTORICO_GRAVACOES");
        auto ds = candidate(conn.name(), "123");
        ds->edit();
        ds->setValue("NOTA_1", 700.0);
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
        // The exception alone would not prove much; the old grade shows that the update itself was
        // undone with its failed history.
        QSqlQuery q = exec(conn.name(), "SELECT NOTA_1 FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = '123'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 500.0);
    }

    // Another program's write (a database administrator's SQL) is recorded
    // with the database account as the user; SQLite, with no SHA-256 in SQL,
    // leaves it unsealed until a program writes next.
    void anotherProgramsWriteIsRecorded_data() { addEngineRows(); }
    void anotherProgramsWriteIsRecorded()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "tst");
        addCandidate(conn.name(), "123", "MARIA", 500);
        const qint64 before = lastHistoryId(conn.name());
        {
            // The inner block closes this connection before the history is read and checked.
            OutsideConnection sql(s);
            QCOMPARE(sql.run("UPDATE ENEM_CERTIFICADO SET NOTA_1 = 650 WHERE NUM_INSCRICAO = '123'"), QString());
            // A second statement gives a second history row, so the unsealed count below can be
            // told from a mere yes or no.
            QCOMPARE(sql.run("UPDATE ENEM_CERTIFICADO SET NOTA_2 = 610 WHERE NUM_INSCRICAO = '123'"), QString());
        }
        const QList<history::Change> changes = changesAfter(conn.name(), before);
        QCOMPARE(columnsOf(changes), QStringList({"NOTA_1", "NOTA_2"}));
        QCOMPARE(changes[0].before.toDouble(), 500.0);
        QCOMPARE(changes[0].after.toDouble(), 650.0);
        QCOMPARE(changes[0].program, QString("SQL"));
        QCOMPARE(changes[0].action, history::actions::Update);
        const history::ChainReport outside = history::verifyChain(conn.name());
        // Unsealed rows do not count as a break: on SQLite the chain is whole here although two
        // rows are still waiting for their seal.
        QVERIFY(outside.whole());
        // PostgreSQL knows the account and the client's address, which is the loopback address for
        // a local test server. SQLite has no accounts, so the user stays empty.
        if (Dialect(engine) == Dialect::PostgreSql) {
            QCOMPARE(changes[0].user, s.user);
            QCOMPARE(changes[0].workstation, QString("127.0.0.1"));
            QCOMPARE(outside.unsealed, 0);
        } else {
            QCOMPARE(changes[0].user, QString());
            QCOMPARE(outside.unsealed, 2);
        }

        // This write comes through the program's own connection, so it seals the two waiting rows
        // along with its own. With the mark at 10, rows 11 and 12 are sealed late, row 13 with its
        // write, and the report ends at 13.
        exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_3 = 620 WHERE NUM_INSCRICAO = '123'");
        const history::ChainReport sealed = history::verifyChain(conn.name());
        QVERIFY(sealed.whole());
        QCOMPARE(sealed.unsealed, 0);
        QCOMPARE(sealed.lastId, before + 3);
    }

    // A row changed or removed afterwards: the chain names the first row that
    // does not match, and vellacor-admin verify-history says so.
    void theChainNamesTheFirstRowThatDoesNotMatch_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<int>("brokenAt");  // from the first of the three writes
        for (const Dialect engine : testEngines) {
            const QString tag = driverTag(engine);
            // The tampering is done to the second of the three writes, the one that set the grade
            // to 700, so the text to replace is in its DEPOIS. A changed row no longer matches its
            // own seal, hence an offset of 1.
            QTest::newRow(qPrintable(tag + " value changed")) << int(engine) << "UPDATE ENEM_HISTORICO_GRAVACOES SET DEPOIS = REPLACE(DEPOIS, '700', '999') WHERE ID = ?" << 1;
            QTest::newRow(qPrintable(tag + " user changed")) << int(engine) << "UPDATE ENEM_HISTORICO_GRAVACOES SET USUARIO = '2002' WHERE ID = ?" << 1;
            // The removed row cannot be named, as it is gone; the one after it no longer follows
            // its predecessor. With writes 5, 6 and 7, removing 6 is reported at 7, hence an
            // offset of 2.
            QTest::newRow(qPrintable(tag + " row removed")) << int(engine) << "DELETE FROM ENEM_HISTORICO_GRAVACOES WHERE ID = ?" << 2;
            // The empty statement means no tampering, and -1 means that no break is expected.
            QTest::newRow(qPrintable(tag + " nothing")) << int(engine) << QString() << -1;
        }
    }
    void theChainNamesTheFirstRowThatDoesNotMatch()
    {
        QFETCH(int, engine);
        QFETCH(QString, tampering);
        QFETCH(int, brokenAt);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        // The lambda's connection is closed on return, before the tampering and before the other
        // process opens the database. It makes three writes and returns the number of the first,
        // so the later two are `first + 1` and `first + 2`.
        const qint64 first = [&] {
            Connection conn(s, "tst");
            history::setUser(conn.name(), "1001");
            addCandidate(conn.name(), "123", "MARIA", 500);
            const qint64 id = lastHistoryId(conn.name());
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 700 WHERE NUM_INSCRICAO = '123'");
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 710 WHERE NUM_INSCRICAO = '123'");
            return id;
        }();
        if (!tampering.isEmpty()) {
            OutsideConnection sql(s);
            // With the guards in place the statement would be refused, and the chain would have
            // nothing to find.
            dropGuards(sql, Dialect(engine));
            QCOMPARE(sql.run(tampering, {first + 1}), QString());
        }

        QProcess admin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The separate process finds this test's database through a settings file written for it
        // and named in the environment.
        env.insert("VELLACOR_CONFIG", writeIni(dir, s));
        admin.setProcessEnvironment(env);
        admin.start(QStringLiteral(VELLACOR_BIN_DIR) + "/vellacor-admin", {"verify-history"});
        QVERIFY(admin.waitForFinished(60000));
        // Both streams are joined, so the check does not depend on which one carries the message.
        const QString said = QString::fromUtf8(admin.readAllStandardOutput() + admin.readAllStandardError());
        if (brokenAt < 0) {
            QCOMPARE(admin.exitCode(), 0);
            QVERIFY2(said.contains("íntegro"), qPrintable(said));
        } else {
            QCOMPARE(admin.exitCode(), 1);
            // The space after the number belongs to the search: without it, `nº 2` would also be
            // found in `nº 21`.
            const QString row = QStringLiteral("nº %1 ").arg(first + brokenAt);
            QVERIFY2(said.contains(row), qPrintable(said));
            Connection conn(s, "tst");
            // The library must name the same row as the command did.
            QCOMPARE(history::verifyChain(conn.name()).brokenAt, std::optional<qint64>(first + brokenAt));
        }
    }

    // Without dropping the guards first, no program changes a sealed row.
    void sealedRowsAreGuarded_data() { addEngineRows(); }
    void sealedRowsAreGuarded()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        OutsideConnection sql(s);
        // The test adds no candidate of its own. SQLite runs a trigger once per affected row, so
        // on an empty history these statements would succeed there: the database has to hold
        // history rows already.
        QVERIFY(sql.run("UPDATE ENEM_HISTORICO_GRAVACOES SET USUARIO = 'x'").contains("não pode ser alterado"));
        QVERIFY(sql.run("DELETE FROM ENEM_HISTORICO_GRAVACOES").contains("não pode ser alterado"));
    }

    // Certificate rows written during an import are told apart, the new
    // ones from those the import overwrites.
    void anImportRunMarksItsWrites_data() { addEngineRows(); }
    void anImportRunMarksItsWrites()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        const qint64 before = lastHistoryId(conn.name());
        {
            // The marking lasts as long as this object. The block's end closes the import, so the
            // update after it counts as an ordinary one.
            const history::ImportRun importing(conn.name());
            addCandidate(conn.name(), "123", "MARIA", 500);
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 700 WHERE NUM_INSCRICAO = '123'");
        }
        exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 710 WHERE NUM_INSCRICAO = '123'");
        QStringList actions;
        // The insert alone records six changes. Keeping the grade column gives one entry per
        // write, and the list then shows the three actions in order.
        for (const history::Change &c : changesAfter(conn.name(), before, {.tables = {"ENEM_CERTIFICADO"}}))
            if (c.column == "NOTA_1")
                actions << c.action;
        QCOMPARE(actions, QStringList({history::actions::Import, history::actions::ImportOverwrite,
                                       history::actions::Update}));
    }

    // Prints and their cancellation are part of the candidate's history.
    void printsAndCancellationsAreRecorded_data() { addEngineRows(); }
    void printsAndCancellationsAreRecorded()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        const qint64 before = lastHistoryId(conn.name());
        const verification::PrintRegister reg(conn.name());
        verification::PrintEntry e;
        e.code = "ABCDEFGHJKMNPQR7";
        e.registration = "123";
        e.year = "2012";
        e.campus = 1;
        e.document = verification::documents::Certificate;
        reg.record({e}, 1001, "ESTACAO-1");
        reg.cancel(e.code, "Folha rasgada");
        // No certificate row was added for this candidate: the print's history row carries
        // registration, year and campus itself and is found by them. The variable hides the helper
        // function of the same name within this test.
        history::Filter candidate{.registration = "123", .year = "2012", .campus = 1};
        const QList<history::Change> changes = changesAfter(conn.name(), before, candidate);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.first().action, history::actions::Print);
        QCOMPARE(changes.first().key, e.code);
        QCOMPARE(changes.last().action, history::actions::PrintCancelled);
        // The cancellation fills two columns, its time and its reason, and these are the last two
        // changes. Counting from the end leaves the number of columns recorded for the print open.
        QCOMPARE(columnsOf(changes.mid(changes.size() - 2)), QStringList({"CANCELADO_EM", "MOTIVO_CANCELAMENTO"}));
        QCOMPARE(changes.last().after.toString(), QString("Folha rasgada"));
    }

    // Reading narrows by candidate, user and day.
    void readingNarrows_data() { addEngineRows(); }
    void readingNarrows()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        history::setUser(conn.name(), "1001");
        addCandidate(conn.name(), "123", "MARIA", 500);
        // The same person on a second campus is a separate certificate with its own key,
        // `123/2012/2`, which lets the campus filter be tested on its own.
        addCandidate(conn.name(), "123", "MARIA", 500, "11122233344", 2);
        history::setUser(conn.name(), "1002");
        addCandidate(conn.name(), "456", "JOSE", 500, "99988877766");
        // The set reduces the changes of an insert to one key. Its order is not fixed, so the
        // expected lists below hold one key at most; a case with more would need sorting first.
        const auto ids = [&](const history::Filter &f) {
            QSet<QString> keys;
            for (const history::Change &c : history::changes(conn.name(), f))
                keys << c.key;
            return QStringList(keys.begin(), keys.end());
        };
        QCOMPARE(ids({.registration = "123", .campus = 2}), QStringList{"123/2012/2"});
        QCOMPARE(ids({.registration = "456", .year = "2012"}), QStringList{"456/2012/1"});
        // The user belongs to the connection's context at the time of the write, so the two
        // earlier inserts stay with 1001.
        QCOMPARE(ids({.user = "1002"}), QStringList{"456/2012/1"});
        QCOMPARE(ids({.registration = "123", .year = "2013"}), QStringList());
        // The pair shows that the `since` day is itself included: starting tomorrow finds nothing,
        // starting today finds the row just written.
        QCOMPARE(ids({.registration = "456", .since = QDate::currentDate().addDays(1)}), QStringList());
        QCOMPARE(ids({.registration = "456", .since = QDate::currentDate()}), QStringList{"456/2012/1"});
    }

    // Desks writing at once keep one unbroken chain.
    void concurrentWritersKeepOneChain_data() { addEngineRows(); }
    void concurrentWritersKeepOneChain()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        {
            // Both candidates must exist before the desks start, and this connection is closed by
            // then.
            Connection conn(s, "tst");
            addCandidate(conn.name(), "1", "A", 500);
            addCandidate(conn.name(), "2", "B", 500);
        }
        // Runs on a worker thread and opens its own connection there, because Qt allows a
        // connection to be used only in the thread that created it. Errors go back as text for the
        // main thread to compare, as the test macros would return from the lambda with the wrong
        // type.
        const auto desk = [s](const QString &registration) {
            Connection conn(s, "desk");
            for (int i = 0; i < 40; ++i) {
                QSqlQuery q(conn.database());
                q.prepare("UPDATE ENEM_CERTIFICADO SET NOTA_1 = ? WHERE NUM_INSCRICAO = ?");
                // The grade rises by one with each turn, from 600 to 639, so each update is a real
                // change and has something to record.
                q.addBindValue(600.0 + i);
                q.addBindValue(registration);
                if (!q.exec())
                    return q.lastError().text();
                // Rows inserted several a statement take their places in the same chain.
                q.prepare("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE) VALUES (?, '2012', 1), (?, '2012', 1)");
                // The desk's number and the turn keep the keys distinct, as in `1-0a`, `1-0b` and
                // `2-0a`. A desk makes 40 turns of one update and two inserted rows, 120 history
                // rows; with the two candidates the test adds 242.
                q.addBindValue(QStringLiteral("%1-%2a").arg(registration).arg(i));
                q.addBindValue(QStringLiteral("%1-%2b").arg(registration).arg(i));
                if (!q.exec())
                    return q.lastError().text();
            }
            return QString();
        };
        QFuture<QString> one = QtConcurrent::run(desk, QStringLiteral("1"));
        QFuture<QString> two = QtConcurrent::run(desk, QStringLiteral("2"));
        // result() waits for the desk to finish, so both are done before the chain is checked.
        QCOMPARE(one.result(), QString());
        QCOMPARE(two.result(), QString());
        Connection conn(s, "tst");
        const history::ChainReport report = history::verifyChain(conn.name());
        QVERIFY2(report.whole(), qPrintable(report.reason));
        QSqlQuery q = exec(conn.name(), "SELECT COUNT(*), MAX(ID) FROM ENEM_HISTORICO_GRAVACOES");
        QVERIFY(q.next());
        // With unique numbers starting at 1, a count equal to the highest number leaves no room
        // for a gap.
        QCOMPARE(q.value(0).toLongLong(), q.value(1).toLongLong());  // no gaps
        // The check must have gone through the entire table, not stopped early with a good report.
        QCOMPARE(report.rows, q.value(0).toLongLong());
    }

    // One statement that inserts several rows (as the import does) gives
    // each its own history row, in the order written, sealed one after
    // the other; a statement that inserts nothing records nothing.
    void aStatementOfManyRowsRecordsEachRow_data() { addEngineRows(); }
    void aStatementOfManyRowsRecordsEachRow()
    {
        QFETCH(int, engine);
        Connection conn(freshDatabase(Dialect(engine), dir, true), "tst");
        const qint64 before = lastHistoryId(conn.name());
        // The numbers 30, 10, 20 are deliberately unsorted, so the order of writing can be told
        // from an order by key. The last row has no name, to show how NULL is recorded.
        exec(conn.name(), "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                          "VALUES ('30', 'C', '2012', 1), ('10', 'A', '2012', 1), ('20', NULL, '2012', 2)");
        // `1 = 0` selects nothing, so this insert succeeds with no rows. A PostgreSQL trigger that
        // fires once per statement runs even then, and must cope with an empty set.
        exec(conn.name(), "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE) "
                          "SELECT NUM_INSCRICAO, ANO, CODUNIDADE FROM ENEM_CERTIFICADO WHERE 1 = 0");
        QSqlQuery q = exec(conn.name(), QStringLiteral("SELECT ID, ACAO, CHAVE, NUM_INSCRICAO, CODUNIDADE, DEPOIS "
                                                       "FROM ENEM_HISTORICO_GRAVACOES WHERE ID > %1 ORDER BY ID").arg(before));
        QStringList rows;
        qint64 id = before;
        while (q.next()) {
            // The numbers have to follow directly on the mark, one by one; `id` ends as the last
            // number seen and is compared with the report below.
            QCOMPARE(q.value(0).toLongLong(), ++id);
            rows << QStringList{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                q.value(4).toString(), q.value(5).toString()}
                        .join(' ');
        }
        // The text after the campus is the stored JSON. Columns without a value are left out
        // rather than written as null: the third row has no `nome_interessado`.
        QCOMPARE(rows, QStringList({
                           R"(INCLUSAO 30/2012/1 30 1 {"num_inscricao":"30","nome_interessado":"C","codunidade":1,"ano":"2012"})",
                           R"(INCLUSAO 10/2012/1 10 1 {"num_inscricao":"10","nome_interessado":"A","codunidade":1,"ano":"2012"})",
                           R"(INCLUSAO 20/2012/2 20 2 {"num_inscricao":"20","codunidade":2,"ano":"2012"})",
                       }));
        const history::ChainReport report = history::verifyChain(conn.name());
        QVERIFY2(report.whole(), qPrintable(report.reason));
        QCOMPARE(report.lastId, id);
    }

    // An older database gets the history from upgrade-db's statements, and
    // nothing is left to add afterwards.
    void anOlderDatabaseGetsTheHistory_data() { addEngineRows(); }
    void anOlderDatabaseGetsTheHistory()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        // Taking the history out of a current database stands for one made before it existed.
        removeHistory(s);
        {
            Connection conn(s, "tst");
            QVERIFY(!schema::differences(conn.database(), conn.dialect()).isEmpty());
            const QStringList statements = schema::missingTableStatements(conn.database(), conn.dialect());
            // The table comes first because the statements after it build on it; they are run in
            // the order given.
            QVERIFY(statements.first().startsWith("CREATE TABLE ENEM_HISTORICO_GRAVACOES"));
            for (const QString &sql : statements)
                exec(conn.name(), sql);
            // Both answers must be empty: a second upgrade finds nothing to do.
            QCOMPARE(schema::differences(conn.database(), conn.dialect()), QStringList());
            QCOMPARE(schema::missingTableStatements(conn.database(), conn.dialect()), QStringList());
        }
        // A new connection, since the earlier one was opened while the history was missing.
        Connection conn(s, "tst");
        addCandidate(conn.name(), "123", "MARIA", 500);
        // One change for each of the six columns addCandidate fills.
        QCOMPARE(history::changes(conn.name(), {.registration = "123"}).size(), 6);
        QVERIFY(history::verifyChain(conn.name()).whole());
    }

    // A database whose recording function is of an older release (here one
    // that records nothing, and without its settings) gets the present one
    // from upgrade-db: a function of the same name is not taken as current.
    void anOlderRecordingFunctionIsReplaced()
    {
        const DatabaseSettings s = freshDatabase(Dialect::PostgreSql, dir, true);
        {
            Connection conn(s, "tst");
            // PostgreSQL ignores what an AFTER trigger's function returns, so with this body
            // certificates are still written, but no history is.
            exec(conn.name(), "CREATE OR REPLACE FUNCTION enem_certificado_historico() RETURNS trigger "
                              "LANGUAGE plpgsql SECURITY DEFINER AS $f$ BEGIN RETURN NULL; END $f$");
            exec(conn.name(), "ALTER FUNCTION enem_certificado_historico() RESET ALL");
            QVERIFY(!schema::differences(conn.database(), conn.dialect()).isEmpty());
            const QStringList statements = schema::missingTableStatements(conn.database(), conn.dialect());
            // One statement is enough: replacing the function brings back both its body and the
            // settings reset above, and the triggers that call it stay as they are.
            QCOMPARE(statements.size(), 1);
            QVERIFY(statements.first().startsWith("CREATE OR REPLACE FUNCTION"));
            exec(conn.name(), statements.first());
            QCOMPARE(schema::differences(conn.database(), conn.dialect()), QStringList());
        }
        Connection conn(s, "tst");
        addCandidate(conn.name(), "123", "MARIA", 500);
        // That the schema compares equal is not the whole proof; a real insert shows that the
        // function records again.
        QCOMPARE(history::changes(conn.name(), {.registration = "123"}).size(), 6);
        QVERIFY(history::verifyChain(conn.name()).whole());
    }

    // Older releases recorded inserts in the row-level trigger too: upgrade-db
    // replaces it, so an insert is recorded once, by the statement's trigger.
    void anOlderRecordingTriggerIsReplaced()
    {
        const DatabaseSettings s = freshDatabase(Dialect::PostgreSql, dir, true);
        {
            Connection conn(s, "tst");
            // Both present triggers are removed, and a single row-level one that also fires on
            // INSERT takes their place under the old name.
            exec(conn.name(), "DROP TRIGGER enem_certificado_historico_inclusao ON ENEM_CERTIFICADO");
            exec(conn.name(), "DROP TRIGGER enem_certificado_historico ON ENEM_CERTIFICADO");
            exec(conn.name(), "CREATE TRIGGER enem_certificado_historico AFTER INSERT OR UPDATE OR DELETE ON ENEM_CERTIFICADO "
                              "FOR EACH ROW EXECUTE FUNCTION enem_certificado_historico()");
            QVERIFY(!schema::differences(conn.database(), conn.dialect()).isEmpty());
            const QStringList statements = schema::missingTableStatements(conn.database(), conn.dialect());
            QCOMPARE(statements.size(), 3);
            // The drop has to be first: PostgreSQL refuses a second trigger of the same name on a
            // table.
            QCOMPARE(statements.first(), QString("DROP TRIGGER enem_certificado_historico ON ENEM_CERTIFICADO"));
            for (const QString &sql : statements)
                exec(conn.name(), sql);
            QCOMPARE(schema::differences(conn.database(), conn.dialect()), QStringList());
        }
        Connection conn(s, "tst");
        const qint64 before = lastHistoryId(conn.name());
        addCandidate(conn.name(), "123", "MARIA", 500);
        // Were the old trigger still active beside the statement's trigger, one insert would be
        // recorded twice and the number would rise by two.
        QCOMPARE(lastHistoryId(conn.name()), before + 1);
        QCOMPARE(history::changes(conn.name(), {.registration = "123"}).size(), 6);
        QVERIFY(history::verifyChain(conn.name()).whole());
    }

    // The README's grants: the desks' account has its writes recorded and
    // reads the history, but cannot write, change or remove a history row.
    void theDesksAccountCannotRewriteTheHistory()
    {
        const DatabaseSettings owner = freshDatabase(Dialect::PostgreSql, dir, true);
        const QString role = "t_historico_mesa";
        {
            Connection admin(owner, "owner");
            // Roles belong to the server and not to a database, so one left by an interrupted run
            // is still there for the next. Its grants are dropped first, because PostgreSQL
            // refuses to drop a role that still holds any.
            exec(admin.name(), QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                              "EXECUTE 'DROP OWNED BY %1'; EXECUTE 'DROP ROLE %1'; END IF; END $$").arg(role));
            exec(admin.name(), QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
            exec(admin.name(), QStringLiteral("GRANT SELECT, INSERT, UPDATE ON enem_certificado, dolm_unidades, "
                                              "enem_areas_conhecimento, enem_observacoes, enem_emissoes TO %1").arg(role));
            // The desks get nothing but SELECT on the history. Their writes are recorded all the
            // same, so the recording has to run with more rights than the desk's account has.
            exec(admin.name(), QStringLiteral("GRANT SELECT ON enem_usuarios, ger_aplicacoes, ger_atualizacoes, "
                                              "enem_historico_gravacoes, enem_historico TO %1").arg(role));
        }
        DatabaseSettings desk = owner;
        desk.user = role;
        {
            Connection conn(desk, "desk");
            history::setUser(conn.name(), "1001");
            addCandidate(conn.name(), "123", "MARIA", 500);
            const QList<history::Change> recorded = history::changes(conn.name(), {.registration = "123"});
            QVERIFY(!recorded.isEmpty());
            // The user is the one set for the connection, not the database role it logged in with.
            QCOMPARE(recorded.first().user, QString("1001"));
            for (const char *sql : {"UPDATE ENEM_HISTORICO_GRAVACOES SET USUARIO = 'x'", "DELETE FROM ENEM_HISTORICO_GRAVACOES",
                                    "INSERT INTO ENEM_HISTORICO_GRAVACOES (ID) VALUES (999999)",
                                    "TRUNCATE ENEM_HISTORICO_GRAVACOES"}) {
                QSqlQuery q(conn.database());
                QVERIFY2(!q.exec(QString::fromLatin1(sql)), sql);
                // The refusal must come from missing rights and not from the guard triggers, whose
                // message reads differently. The text compared is PostgreSQL's English one, so the
                // test server has to answer in English.
                QVERIFY2(q.lastError().text().contains("permission denied"), qPrintable(q.lastError().text()));
            }
            // Checking the chain needs no more than the right to read.
            QVERIFY(history::verifyChain(conn.name()).whole());
        }
        // The desk's connection has ended with its block; the owner now clears the grants and then
        // the role, so that nothing stays behind on the server.
        Connection admin(owner, "owner");
        exec(admin.name(), QStringLiteral("DROP OWNED BY %1").arg(role));
        exec(admin.name(), QStringLiteral("DROP ROLE %1").arg(role));
    }
};

// Runs the tests under a QCoreApplication, without a display; its application name is what the
// first test expects as the recorded program.
QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
