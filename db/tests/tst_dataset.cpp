// The dataset over a real SQLite file and the test PostgreSQL server: bound
// inputs, states, posting, width and NULL rules, refusals that keep the edit.

#include "connection.h"
#include "dataset.h"
#include "rowstore.h"
#include "failingread.h"
#include "testdb.h"
#include "users.h"

#include <QProcess>
#include <QtTest>

#include <ctime>

using namespace vellacor;
using namespace vellacor::testing;

// Runs three QtTest classes in one program. The text-form and row-store classes need no database;
// the dataset class then works on each engine the global data rows name. For each of its tests
// init builds a new database with three known rows and one shared Connection, and datasets reach
// it by name. A typical test opens a Dataset, edits and posts, then reads the table back with a
// plain query, so that the dataset does not vouch for its own writes.
Q_DECLARE_METATYPE(vellacor::Dialect)

// A local time zone for this process while it lives.
class LocalZone {
public:
    // Both members are read before the body overwrites TZ. m_had is kept because an unset TZ and
    // an empty one both come back from qgetenv as an empty array.
    explicit LocalZone(const char *tz) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library holds on to the zone it last parsed; without this call it could go on
        // converting by the old rules.
        tzset();
    }
    // Puts TZ back as it was, removing it again if it was not set, so that the tests that run
    // later in this process see the zone they started with.
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time when it died, possibly over a newer setting.
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_before;
    bool m_had;
};

// QtTest calls init before and cleanup after each run of a test. A test with data rows of its own
// runs once for every pairing of such a row with an engine row, so no test can rely on what
// another one stored.
class TstDataset : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the connection is gone by the time the
    // temporary directory is deleted.
    std::unique_ptr<Connection> conn;

    // The engine of the global data row (a test's own rows have their own tags).

    void addCandidate(const QString &num, const QString &name, const QString &ano = "2012", int campus = 1)
    {
        // The defaults put a row where candidates() finds it, in campus 1. NOTA_1 is the same for
        // every row; navigationAndLocate expects it back as "512,5".
        exec(conn->name(), "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE, NOTA_1) VALUES (?, ?, ?, ?, ?)",
             {num, name, ano, campus, 512.5});
    }

    // Gives back a closed dataset; the caller opens it. With the rows from init, the order by
    // NUM_INSCRICAO makes '100' row 0 and '200' row 1, while '300' is in campus 2 and stays out.
    std::unique_ptr<Dataset> candidates(const QString &connection)
    {
        auto ds = std::make_unique<Dataset>(connection);
        ds->setSql("SELECT * FROM ENEM_CERTIFICADO WHERE CODUNIDADE = :CODUNIDADE ORDER BY NUM_INSCRICAO");
        ds->setParamType("CODUNIDADE", FieldType::Integer);
        ds->setParam("CODUNIDADE", 1);
        // Names the table that post() writes to.
        ds->setUpdateTable("ENEM_CERTIFICADO");
        return ds;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        // The assignment below builds the new Connection before it destroys the one held. This
        // reset keeps two connections called "tst" from living at once, and lets go of the old
        // database before a fresh one is made.
        conn.reset();
        const DatabaseSettings s = freshDatabase(driver(), dir);
        conn = std::make_unique<Connection>(s, "tst");
        // The names matter to the tests: the apostrophe would break a spliced statement, and the
        // lower-case name tells an exact search from one that ignores case.
        addCandidate("100", "ANA D'ÁVILA");
        addCandidate("200", "bruno lima");
        addCandidate("300", "CARLA", "2013", 2);
    }

    void cleanup() { conn.reset(); }

    // A name search folds accented letters on SQLite as PostgreSQL does.
    void upperFoldsAccentedLetters()
    {
        addCandidate("400", "José Antônio Silva");
        Dataset ds(conn->name());
        ds.setSql("SELECT NUM_INSCRICAO FROM ENEM_CERTIFICADO WHERE UPPER(NOME_INTERESSADO) LIKE :F_NOME");
        // The stored name is in mixed case. SQLite's built-in UPPER folds ASCII only and would
        // give "JOSé ANTôNIO SILVA", which none of these patterns matches.
        for (const char *typed : {"%ANTÔNIO%", "%JOSÉ%", "%JOSÉ ANTÔNIO SILVA%"}) {
            // The first turn closes a dataset that was never opened, which is allowed; on later
            // turns the statement must be opened again to run with the new pattern.
            ds.close();
            ds.setParam("F_NOME", QString::fromUtf8(typed));
            ds.open();
            QCOMPARE(ds.rowCount(), 1);
            QCOMPARE(ds.value("NUM_INSCRICAO").toString(), QStringLiteral("400"));
        }
        ds.close();
        ds.setSql("SELECT UPPER(NOME_INTERESSADO) AS U FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = '400'");
        ds.open();
        QCOMPARE(ds.value("U").toString(), QStringLiteral("JOSÉ ANTÔNIO SILVA"));
    }

    void inputsAreBoundNotSpliced()
    {
        Dataset ds(conn->name());
        // ':ANO' stands in quotes and is plain text, so no value is set for it. No row holds that
        // text as its year, and the condition therefore excludes nothing.
        ds.setSql("SELECT NUM_INSCRICAO FROM ENEM_CERTIFICADO\n"
                  "WHERE NOME_INTERESSADO = :pNome AND ANO <> ':ANO' ORDER BY 1");
        ds.setParamType("pNome", FieldType::Text);  // spelt as in the statement, or not
        // Input names match whatever their case: pNome, PNOME and pnome are one input.
        ds.setParam("PNOME", "ANA D'ÁVILA");
        ds.open();
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.value("NUM_INSCRICAO").toString(), QString("100"));

        ds.close();
        // Spliced into the text, this value would close the quote and add a condition that is true
        // for all three rows. Bound, it is only a name that nobody has.
        ds.setParam("pnome", "x' OR '1'='1");
        ds.open();
        QCOMPARE(ds.rowCount(), 0);
    }

    // A read that fails after many thousands of rows (an error the engine
    // meets on the last) is an error, never a shorter result. (PostgreSQL
    // computes a prepared statement's rows before it sends them, so there it
    // fails before the first; a cut answer is in tst_connection.)
    void failedReadIsNoShortResult()
    {
        Dataset ds(conn->name());
        ds.setSql(failingOnRow(driver(), 50000));
        try {
            ds.open();
            // QFAIL leaves the function, so the checks after the handler are reached only when
            // open() threw a DbError.
            QFAIL(qPrintable(QStringLiteral("a failed read gave %1 rows").arg(ds.rowCount())));
        } catch (const DbError &) {
        }
        // The rows read before the error are dropped too: the dataset is closed and empty, not
        // half filled.
        QVERIFY(!ds.isOpen());
        QCOMPARE(ds.rowCount(), 0);
    }

    void statementChangesOnlyWhileClosed()
    {
        auto ds = candidates(conn->name());
        ds->open();
        QVERIFY_THROWS_EXCEPTION(DbError, ds->setSql("SELECT 1"));
        ds->close();
        // A closed dataset takes a statement with other inputs. Campus 2 and year 2013 match only
        // '300'; had campus stayed at 1 the result would be empty, as both its rows are from 2012.
        ds->setSql("SELECT NUM_INSCRICAO FROM ENEM_CERTIFICADO WHERE CODUNIDADE = :CODUNIDADE AND ANO = :ANO");
        ds->setParam("ANO", "2013");
        ds->setParam("CODUNIDADE", 2);
        ds->open();
        QCOMPARE(ds->rowCount(), 1);
    }

    void navigationAndLocate()
    {
        auto ds = candidates(conn->name());
        ds->open();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->rowCount(), 2);
        QCOMPARE(ds->currentRow(), 0);
        QVERIFY(ds->next());
        // Row 1 is the last, so a further step answers false.
        QVERIFY(!ds->next());
        // Without the extra argument the match is exact, and 'bruno lima' is not found by its
        // upper-case form.
        QVERIFY(!ds->locate("NOME_INTERESSADO", "BRUNO LIMA"));
        QVERIFY(ds->locate("NOME_INTERESSADO", "BRUNO LIMA", Qt::CaseInsensitive));
        QCOMPARE(ds->value("NUM_INSCRICAO").toString(), QString("200"));
        QCOMPARE(ds->displayText("NOTA_1"), QString("512,5"));
        // The width is the column's limit, not the length of the longest name read.
        QCOMPARE(ds->field("NOME_INTERESSADO")->width, 100);
    }

    void postWritesTypedValuesWithWidthAndNullRules()
    {
        auto ds = candidates(conn->name());
        ds->open();
        ds->edit();
        QCOMPARE(ds->state(), Dataset::State::Edit);
        ds->setText("NOTA_2", "7,25");
        // Day first: this is 1 March. Read month first it would be 3 January, which the query
        // below would show.
        ds->setText("DT_NASC", "1/3/1990");
        ds->setText("ESTADONASC", "MGX");      // cut to the column's two characters
        ds->setText("NOME_MAE", "");           // empty text: no value
        ds->setText("SEXO", "Masculino");
        ds->setText("ORGAOEMISSOR", "SSP");
        ds->post();
        QCOMPARE(ds->state(), Dataset::State::Browse);

        // The IS NULL condition is itself a check: had the empty text been stored as '', no row
        // would come back and q.next() would fail. The name was not edited and must come through
        // the post unchanged.
        QSqlQuery q = exec(conn->name(), "SELECT NOTA_2, DT_NASC, ESTADONASC, NOME_MAE, NOME_INTERESSADO FROM ENEM_CERTIFICADO "
                                         "WHERE NUM_INSCRICAO = '100' AND NOME_MAE IS NULL");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 7.25);
        QCOMPARE(q.value(1).toDateTime().date(), QDate(1990, 3, 1));
        QCOMPARE(q.value(2).toString(), QString("MG"));
        QCOMPARE(q.value(4).toString(), QString("ANA D'ÁVILA"));

        // Until here the dataset shows what was typed; reading again makes the next checks look at
        // what the engine stored.
        ds->refresh();
        QCOMPARE(ds->displayText("DT_NASC"), QString("01/03/1990"));
        // Trimmed because an engine may pad a fixed-width text with blanks.
        QCOMPARE(ds->value("SEXO").toString().trimmed(), QString("Masculino"));
    }

    // Stored dates carry no time zone: a day whose local clocks skip
    // midnight (summer time starting at 00:00, as Brazil's did on 21/10/1990)
    // is read, typed and saved like any other.
    void datesKeepTheirDayWhereClocksSkipMidnight()
    {
        // The rule reads: three hours behind UTC, summer time from the third Sunday of October at
        // 00:00 to the third Sunday of February. In 1990 that Sunday was 21 October, so local time
        // went from 23:59:59 straight to 01:00.
        const LocalZone brazil("BRT3BRST,M10.3.0/0,M2.3.0/0");
        // Row '200' gets the date from outside the dataset, row '100' gets it by typing below, so
        // both ways in are covered.
        exec(conn->name(), "UPDATE ENEM_CERTIFICADO SET DT_NASC = '1990-10-21 00:00:00' WHERE NUM_INSCRICAO = '200'");
        auto ds = candidates(conn->name());
        ds->open();
        ds->edit();
        ds->setText("DT_NASC", "21/10/1990");
        ds->post();
        QCOMPARE(ds->displayText("DT_NASC"), QString("21/10/1990"));

        ds->refresh();
        QCOMPARE(ds->displayText("DT_NASC"), QString("21/10/1990"));
        QVERIFY(ds->next());
        QCOMPARE(ds->displayText("DT_NASC"), QString("21/10/1990"));
        // Saved again unchanged, the row written by another program is not
        // taken for one changed elsewhere.
        ds->edit();
        // Only the name changes. Had the date moved to 01:00 when read, the comparison with the
        // stored row would fail and post() would refuse.
        ds->setText("NOME_INTERESSADO", "BRUNO LIMA");
        ds->post();
        QSqlQuery q = exec(conn->name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE DT_NASC IS NOT NULL");
        QVERIFY(q.next());
        // Rows '100' and '200' have a birth date; '300' never got one.
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void insertOnEmptyAndComposedFieldsAreNotWritten()
    {
        Dataset ds(conn->name());
        // EXTRA comes from the statement and has no column in ENEM_OBSERVACOES, so post() has to
        // leave it out of the INSERT. A fresh database has no row for 1999, and the result starts
        // empty.
        ds.setSql("SELECT O.*, 'x' AS EXTRA FROM ENEM_OBSERVACOES O WHERE ANO = :ANO");
        ds.setParam("ANO", "1999");
        ds.setUpdateTable("ENEM_OBSERVACOES");
        // The function returns one value for each name listed, here built from another field of
        // the same row.
        ds.setCalculatedFields({"RESUMO"}, [](const RowView &r) { return QVariantList{r.string("ANO") + "!"}; });
        ds.open();
        QVERIFY(ds.isEmpty());
        ds.edit();  // nothing to edit: a new row
        QCOMPARE(ds.state(), Dataset::State::Insert);
        // The dataset is already in Insert state, so the refusal comes from the field being
        // calculated and not from a missing edit.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue("RESUMO", "y"));
        ds.setText("ANO", "1999");
        ds.setText("OBSERVACOES", "Obs");
        ds.post();
        // Runs the statement again with ANO still 1999. The new row is found by it, and RESUMO is
        // worked out from the stored year.
        ds.refresh();
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.value("RESUMO").toString(), QString("1999!"));
        QVERIFY(!ds.field("RESUMO")->inTable);
    }

    void refusedPostKeepsTheEdit_data()
    {
        QTest::addColumn<bool>("changeElsewhere");
        QTest::newRow("unique key clash") << false;
        QTest::newRow("changed by another workstation") << true;
    }

    void refusedPostKeepsTheEdit()
    {
        QFETCH(bool, changeElsewhere);
        auto ds = candidates(conn->name());
        ds->open();
        QVERIFY(ds->locate("NUM_INSCRICAO", "200"));
        ds->edit();
        ds->setText("NOME_INTERESSADO", "BRUNO SOUZA");
        if (changeElsewhere) {
            // A second connection stands in for the other workstation. It has to write after ds
            // has read the row and before ds posts; only then does the stored row differ from the
            // one read.
            Connection other(conn->settings(), "other");
            exec(other.name(), "UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = 'OUTRO' WHERE NUM_INSCRICAO = '200'");
        } else {
            ds->setText("NUM_INSCRICAO", "100");  // the same key as the first row
        }
        try {
            ds->post();
            QFAIL("post was not refused");
        } catch (const DbError &e) {
            // Only the change made elsewhere has its wording checked; for the key clash a DbError
            // of whatever text is enough.
            if (changeElsewhere)
                QCOMPARE(e.message(), QStringLiteral("O registro foi alterado ou excluído em outra estação depois "
                                                     "de lido; pesquise-o novamente e refaça a alteração."));
        }
        // A refusal leaves state and typed values in place, so the user can correct them and post
        // again. cancel() then brings back the values as read: in the clash case the key goes from
        // the typed "100" back to "200".
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(ds->value("NOME_INTERESSADO").toString(), QString("BRUNO SOUZA"));
        ds->cancel();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->value("NUM_INSCRICAO").toString(), QString("200"));
    }

    // The server restarts under a desk: the save that was cut off is reported
    // with the server's own words and not repeated; the next actions run on a
    // reopened connection with fresh prepared statements. (The test server is
    // shared, so this runs while no other test program uses it: CTest runs the
    // suite one program at a time.)
    void lostConnectionIsReopened()
    {
        if (driver() == Dialect::Sqlite)
            QSKIP("an embedded database has no connection to lose");
        auto ds = candidates(conn->name());
        ds->open();
        ds->edit();
        ds->setText("NOME_INTERESSADO", "PRIMEIRA");
        // A save that succeeds before the restart does two things: the connection has already been
        // used for this update, and PRIMEIRA becomes the stored value that the cut-off save must
        // leave alone.
        ds->post();

        QProcess restart;
        restart.start(QStringLiteral(VELLACOR_SOURCE_DIR "/tests/fixtures/pg/pg.sh"), {"restart", serversDir()});
        // Waits up to a minute. The exit code is checked as well, so that the save below does not
        // meet a server that failed to restart.
        QVERIFY(restart.waitForFinished(60000));
        QCOMPARE(restart.exitCode(), 0);

        ds->edit();
        ds->setText("NOME_INTERESSADO", "SEGUNDA");
        try {
            ds->post();
            QFAIL("a save on a lost connection was reported as done");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().trimmed().isEmpty(), "the error has no text");
        }
        // Still in Edit with SEGUNDA typed, which is why the later post() needs no new edit() or
        // setText().
        QCOMPARE(ds->state(), Dataset::State::Edit);
        {
            // Looks through a connection of its own, so that this check does not reopen the one
            // under test.
            Connection other(conn->settings(), "other");
            QSqlQuery q = exec(other.name(), "SELECT NOME_INTERESSADO FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = ?", {"100"});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString("PRIMEIRA"));
        }

        // The user's next save and search work again.
        ds->post();
        ds->refresh();
        QCOMPARE(ds->value("NOME_INTERESSADO").toString(), QString("SEGUNDA"));
        Dataset fresh(conn->name());
        fresh.setSql("SELECT COUNT(*) AS N FROM ENEM_CERTIFICADO");
        fresh.open();
        // The three rows from init: the repeated save updated its row and added none.
        QCOMPARE(fresh.value("N").toInt(), 3);
    }

    // A row another program wrote in a form of its own saves when unchanged:
    // the check compares each column with exactly what was read.
    void unchangedRowsWrittenElsewhereSave_data()
    {
        QTest::addColumn<QString>("engines");  // where the stored form exists
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty text") << "sqlite postgresql" << "NOME_PAI" << "";
        // QDateTime keeps milliseconds only. Compared by the converted value, .123456 would have
        // become .123 and the untouched row would seem changed.
        QTest::newRow("microseconds") << "postgresql" << "DT_NASC" << "1995-02-02 10:11:12.123456";
        // SQLite compares these as text, so the same moment written with a blank instead of the T
        // would not match.
        QTest::newRow("ISO date and time") << "sqlite" << "DT_NASC" << "2013-03-01T00:00:00";
        QTest::newRow("bare date") << "sqlite" << "DT_NASC" << "1995-02-02";
        QTest::newRow("milliseconds") << "sqlite" << "DT_NASC" << "1995-02-02 10:11:12.345";
    }

    void unchangedRowsWrittenElsewhereSave()
    {
        QFETCH(QString, engines);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        if (!engines.contains(driverTag(driver())))
            QSKIP("no such stored form on this engine");
        // A column name cannot be bound, so it is put into the text; the value and the key are
        // bound. This runs before the dataset opens, which therefore reads the foreign form.
        exec(conn->name(), QStringLiteral("UPDATE ENEM_CERTIFICADO SET %1 = ? WHERE NUM_INSCRICAO = ?").arg(column),
             {stored, "200"});
        auto ds = candidates(conn->name());
        ds->open();
        QVERIFY(ds->locate("NUM_INSCRICAO", "200"));
        ds->edit();
        ds->setText("NOME_INTERESSADO", "BRUNO SALVO");
        try {
            ds->post();
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QSqlQuery q = exec(conn->name(), "SELECT NOME_INTERESSADO FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = ?", {"200"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("BRUNO SALVO"));
    }

    // The administrator's tool writes users through the same data layer.
    void deskUsersAreAddedAndChanged()
    {
        saveDeskUser(conn->name(), {2001, "Rita Prado", "A", 1, true});
        // The same number again changes the user instead of adding one, as the single row below
        // shows. The last field, false, is stored as SITUACAO 'I'.
        saveDeskUser(conn->name(), {2001, "Rita Prado Lima", "U", 2, false});
        QSqlQuery q = exec(conn->name(), "SELECT NOME, PERFIL, CODUNIDADE, SITUACAO FROM ENEM_USUARIOS WHERE NUMMATRIC = 2001");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Rita Prado Lima"));
        QCOMPARE(q.value(1).toString(), QString("U"));
        QCOMPARE(q.value(2).toInt(), 2);
        QCOMPARE(q.value(3).toString(), QString("I"));
        QVERIFY(!q.next());
        // Zero is refused as a number even though the other fields are filled in.
        QVERIFY_THROWS_EXCEPTION(DbError, saveDeskUser(conn->name(), {0, "Sem matrícula", "A", 1, true}));
    }

    void editingRequiresEditState()
    {
        auto ds = candidates(conn->name());
        ds->open();
        try {
            ds->setText("NOME_INTERESSADO", "X");
            QFAIL("accepted outside editing");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("O registro não está em edição."));
        }
        ds->edit();
        // Now the state allows editing, so these are refused for their text. 31 February is not
        // moved on to 3 March.
        QVERIFY_THROWS_EXCEPTION(DbError, ds->setText("NOTA_1", "abc"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->setText("DT_NASC", "31/02/2013"));
    }
};

class TstTextForms : public QObject {
    Q_OBJECT
private slots:
    void readsTypedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        // The type travels through the data table as an int and is cast back to FieldType in the
        // test.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("decimal comma") << "7,5" << int(FieldType::Float) << QVariant(7.5);
        QTest::newRow("whole grade") << "600" << int(FieldType::Float) << QVariant(600.0);
        QTest::newRow("integer") << "2013" << int(FieldType::Integer) << QVariant(2013);
        // The year 13 is read as 2013, and a date is held as a QDateTime at midnight.
        QTest::newRow("short date") << "1/3/13" << int(FieldType::Date) << QVariant(QDateTime(QDate(2013, 3, 1), QTime(0, 0)));
        QTest::newRow("full date") << "25/12/2012" << int(FieldType::Date) << QVariant(QDateTime(QDate(2012, 12, 25), QTime(0, 0)));
        // An empty text is accepted and gives a null value. That differs from a refused text, for
        // which has_value() is false.
        QTest::newRow("empty is null") << "" << int(FieldType::Date) << QVariant();
    }
    // Grades that are not a plain decimal are refused rather than stored as
    // something else (12345,6 for "12.345,6", no value for "nan").
    void refusesGradesThatAreNoPlainDecimal_data()
    {
        QTest::addColumn<QString>("text");
        // A general number parser would take several of these, such as inf, nan, 1e308 and 7.5.
        // Here the comma is the only decimal mark, a thousands point is not skipped, and a run of
        // sixteen digits is too much.
        for (const char *typed : {"inf", "-inf", "nan", "1e308", "12.345,6", "7.5", "1,2,3", "9999999999999999"})
            QTest::newRow(typed) << QString::fromLatin1(typed);
    }
    void refusesGradesThatAreNoPlainDecimal()
    {
        QFETCH(QString, text);
        QVERIFY(!text::toValue(text, FieldType::Float).has_value());
    }

    void readsTypedTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        const QVariant v = text::toValue(text, FieldType(type)).value();
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull()) {
            // Integers are compared as doubles too, which is exact for values of this size.
            if (FieldType(type) == FieldType::Date)
                QCOMPARE(v.toDateTime(), expected.toDateTime());
            else
                QCOMPARE(v.toDouble(), expected.toDouble());
        }
    }
    void inputsBecomePositional_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("positional");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << "a = :A and b = :b_2" << "a = ? and b = ?" << "a = $1 and b = $2" << QStringList{"A", "b_2"};
        // Each use gets its own place and its own entry in names, so $1 + $2 and not $1 + $1.
        // Values can then be bound by walking the list in order.
        QTest::newRow("used twice") << ":X + :X" << "? + ?" << "$1 + $2" << QStringList{"X", "X"};
        QTest::newRow("quoted text and comment kept")
            << "x = ':NOT' /* :NOR\nWHERE */ and y = :Y" << "x = ':NOT' /* :NOR\nWHERE */ and y = ?"
            << "x = ':NOT' /* :NOR\nWHERE */ and y = $1" << QStringList{"Y"};
        // A comment that is never closed runs to the end of the text, so :Z is no input and the
        // list stays empty.
        QTest::newRow("time of day and unclosed comment")
            << "t = '10:30' /* :Z" << "t = '10:30' /* :Z" << "t = '10:30' /* :Z" << QStringList{};
    }
    void inputsBecomePositional()
    {
        QFETCH(QString, sql);
        QFETCH(QString, positional);
        QFETCH(QString, numbered);
        QFETCH(QStringList, names);
        const PositionalStatement p = positionalForm(sql);
        QCOMPARE(p.sql, positional);
        QCOMPARE(p.names, names);
        // The second argument asks for $1, $2 instead of question marks.
        QCOMPARE(positionalForm(sql, true).sql, numbered);
    }

    void writesTexts()
    {
        QCOMPARE(text::fromValue(7.5, FieldType::Float), QString("7,5"));
        // No thousands point is written, so the text can be typed back; toValue refuses
        // "12.345,6".
        QCOMPARE(text::fromValue(1234.5, FieldType::Float), QString("1234,5"));
        QCOMPARE(text::fromValue(QDateTime(QDate(2013, 3, 1), QTime(0, 0)), FieldType::Date), QString("01/03/2013"));
        QCOMPARE(text::fromValue(QVariant(), FieldType::Float), QString());
    }
};

// The compact rows give back every value as it was put in, whole rows and
// single values alike.
class TstRowStore : public QObject {
    Q_OBJECT
private slots:
    void keepsValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no value") << QVariant();
        // Must stay distinct from no value, the row above.
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("accented text") << QVariant(QString::fromUtf8("JOSÉ ANTÔNIO € ŸÇ"));
        // More characters than a 16-bit length can count (65535).
        QTest::newRow("long text") << QVariant(QString(70000, QChar(0x00E9)));
        QTest::newRow("grade") << QVariant(512.25);
        // Outside the range of a 32-bit integer.
        QTest::newRow("whole number") << QVariant(qlonglong(-7'000'000'000));
        QTest::newRow("date") << QVariant(QDateTime(QDate(1995, 3, 7), QTime(0, 0)));
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2013, 3, 1), QTime(23, 59, 58, 999)));
        QTest::newRow("time in UTC") << QVariant(QDateTime(QDate(2013, 3, 1), QTime(12, 0), Qt::UTC));
        QTest::newRow("int") << QVariant(42);
    }

    void keepsValues()
    {
        QFETCH(QVariant, value);
        // The value stands twice, between a text and a null, so a wrong offset or a wrong length
        // for it also spoils what follows.
        const QVariantList row = {QVariant(QStringLiteral("before")), value, QVariant(), value};
        RowStore store;
        store.append(row);
        // Put in front of the longer row, this moves it to index 1; rows of different lengths may
        // share a store.
        store.insert(0, {QVariant(1.5)});
        QCOMPARE(store.size(), 2);
        QCOMPARE(store.row(1), row);
        for (int column = 0; column < row.size(); ++column) {
            QCOMPARE(store.value(1, column), row[column]);
            // QVariant calls an int 42 and a 64-bit 42 equal, so the type is compared separately.
            QCOMPARE(store.value(1, column).metaType(), row[column].metaType());
            // Two QDateTime values are equal when they mean the same instant, so a lost UTC mark
            // could pass the comparison above.
            if (row[column].metaType().id() == QMetaType::QDateTime)
                QCOMPARE(store.value(1, column).toDateTime().timeSpec(), row[column].toDateTime().timeSpec());
        }
        QCOMPARE(store.value(1, int(row.size())), QVariant());  // beyond the row
        // A row read value by value, then replaced or moved, reads as it is now.
        QCOMPARE(store.value(0, 0), QVariant(1.5));
        // From here the store holds row twice, then 2.5 in front of both, then row twice again,
        // and at the end once. Each step is followed by a read, which would show values remembered
        // from before the change.
        store.set(0, row);
        QCOMPARE(store.value(0, 1), value);
        store.insert(0, {QVariant(2.5)});
        QCOMPARE(store.value(1, 3), value);
        QCOMPARE(store.value(0, 0), QVariant(2.5));
        store.removeAt(0);
        QCOMPARE(store.value(0, 0), QVariant(QStringLiteral("before")));
        store.removeAt(1);
        QCOMPARE(store.row(0), row);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // qExec returns the number of failed tests, and joining the results with OR keeps the exit
    // status non-zero if any class failed, whatever the later ones return.
    int status = 0;
    { TstTextForms t; status |= QTest::qExec(&t, argc, argv); }
    { TstRowStore t; status |= QTest::qExec(&t, argc, argv); }
    { TstDataset t; status |= QTest::qExec(&t, argc, argv); }
    return status;
}

#include "tst_dataset.moc"
