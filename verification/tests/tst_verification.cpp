/*
 * Tests the code arithmetic on its own and the print register against real databases. The code
 * tests need no database: they draw random codes and feed altered copies to parse(). The register
 * tests take the engine from their data rows, but for the lost session, which is PostgreSQL alone.
 * Each makes a fresh database and opens a Connection, and a PrintRegister works on that connection
 * by its name, so the Connection must stay open as long as the register is used.
 */
#include "connection.h"
#include "dberror.h"
#include "printregister.h"
#include "schema.h"
#include "testdb.h"
#include "verificationcode.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;
using namespace vellacor::verification;

namespace {

// Only the code and the registration vary; year and campus number are fixed, and forCandidate() is
// asked with those same values, 2012 and 1.
PrintEntry entry(const QString &code, const QString &registration = QStringLiteral("111222333444"))
{
    return {code, registration, QStringLiteral("2012"), 1, documents::Certificate,
            QStringLiteral("2ª via"), QStringLiteral("Natal, 20 de março de 2011"),
            QStringLiteral("Maria José da Silva")};
}

} // namespace

class TstVerification : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void newCodesAreWellFormedAndDistinct()
    {
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString code = newCode();
            QCOMPARE(code.size(), CodeLength);
            QCOMPARE(parse(code).check, CodeCheck::Valid);
            seen.insert(code);
        }
        // A repeated code would leave the set smaller. Fifteen random characters give 32^15 = 2^75
        // bodies, so a repeat among 2000 means a broken generator, not bad luck.
        QCOMPARE(seen.size(), 2000);
        QVERIFY(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$")
                    .match(grouped(newCode())).hasMatch());
    }

    void parsesTypedCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("check");
        QTest::newRow("empty") << QString() << int(CodeCheck::Malformed);
        QTest::newRow("too short") << QStringLiteral("K7QM-2XWD") << int(CodeCheck::Malformed);
        // Sixteen characters without the dashes, so only the "!" can be the cause.
        QTest::newRow("not of the alphabet") << QStringLiteral("K7QM-2XWD-9HFA-R3T!") << int(CodeCheck::Malformed);
        QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script>") << int(CodeCheck::Malformed);
        // Above parse()'s limit of 64 characters, so refused before the first is looked at.
        QTest::newRow("oversized") << QString(5000, 'A') << int(CodeCheck::Malformed);
        QTest::newRow("U is not used") << QStringLiteral("UUUU-UUUU-UUUU-UUUU") << int(CodeCheck::Malformed);
    }
    void parsesTypedCodes()
    {
        QFETCH(QString, typed);
        QFETCH(int, check);
        QCOMPARE(int(verification::parse(typed).check), check);
    }

    void typedFormsOfOneCodeAgree()
    {
        const QString code = newCode();
        const QString g = grouped(code);
        QString lookAlikes = g.toLower();
        // parse() reads O as 0 and L as 1 after raising the case, so a code "01..." typed as
        // "ol..." must give the same stored form. A code without 0 or 1 tests only lower case
        // here.
        lookAlikes.replace('0', 'o').replace('1', 'l');
        for (const QString &typed : {code, g, g.toLower(), QString(g).replace('-', ' '), lookAlikes,
                                     QStringLiteral("  ") + g + QStringLiteral(" \n")}) {
            const ParsedCode p = verification::parse(typed);
            QCOMPARE(p.check, CodeCheck::Valid);
            QCOMPARE(p.code, code);
        }
    }

    // Every single wrong character, and every swap of two different
    // neighbours but a handful, is caught by the check character.
    void mistypingsAreCaught()
    {
        const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
        int swaps = 0, swapsMissed = 0;
        for (int round = 0; round < 50; ++round) {
            const QString code = newCode();
            for (int i = 0; i < code.size(); ++i) {
                for (QChar c : alphabet) {
                    if (c == code[i])
                        continue;
                    QString wrong = code;
                    wrong[i] = c;
                    // Holds without exception: doubling and folding maps the 32 values to 32
                    // different ones, so one changed character changes the sum by less than 32 and
                    // not by 0.
                    QCOMPARE(verification::parse(wrong).check, CodeCheck::Mistyped);
                }
                // Swapping equal neighbours gives the same, valid code and would count as a miss.
                if (i + 1 < code.size() && code[i] != code[i + 1]) {
                    QString swapped = code;
                    std::swap(swapped[i], swapped[i + 1]);
                    ++swaps;
                    // Only 0 beside Z escapes: undoubled they add 0 and 31, doubled and folded
                    // also 0 and 31, so their order does not alter the sum.
                    swapsMissed += verification::parse(swapped).check == CodeCheck::Valid;
                }
            }
        }
        // Fewer than one in fifty may escape: of 726 swaps, 14 misses pass (700) and 15 fail
        // (750). Chance gives about 2 in 992.
        QVERIFY2(swapsMissed * 50 < swaps, qPrintable(QStringLiteral("%1 of %2 swaps missed").arg(swapsMissed).arg(swaps)));
    }

    void registerRecordsFindsAndCancels_data() { addEngineRows(); }
    void registerRecordsFindsAndCancels()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "register");
        const PrintRegister reg(conn.name());
        const QString a = newCode(), b = newCode();
        reg.record({entry(a), entry(b, "555666777888")}, 1001, "ESTACAO-01");

        const auto found = reg.find(a);
        QVERIFY(found);
        QCOMPARE(found->registration, QStringLiteral("111222333444"));
        QCOMPARE(found->printedName, QStringLiteral("Maria José da Silva"));
        QCOMPARE(found->copy, QStringLiteral("2ª via"));
        QCOMPARE(found->user, 1001);
        QCOMPARE(found->workstation, QStringLiteral("ESTACAO-01"));
        QVERIFY(found->printedAt.isValid());
        // Two minutes either way allow for the run time and a small difference between the
        // server's clock and this one.
        QVERIFY(qAbs(found->printedAt.secsTo(QDateTime::currentDateTime())) < 120);
        QVERIFY(!found->cancelled());
        QVERIFY(!found->campusName.isEmpty());
        QVERIFY(!reg.find(newCode()));
        QCOMPARE(reg.forCandidate("111222333444", "2012", 1).size(), 1);

        reg.cancel(a, "Folha inutilizada na impressora");
        const auto cancelled = reg.find(a);
        QVERIFY(cancelled->cancelled());
        QCOMPARE(cancelled->cancelReason, QStringLiteral("Folha inutilizada na impressora"));
        // Refused in turn: a print already cancelled, a code not on record, a reason of blanks
        // alone.
        QVERIFY_THROWS_EXCEPTION(DbError, reg.cancel(a, "de novo"));
        QVERIFY_THROWS_EXCEPTION(DbError, reg.cancel(newCode(), "desconhecido"));
        QVERIFY_THROWS_EXCEPTION(DbError, reg.cancel(b, "  "));
        QVERIFY(!reg.find(b)->cancelled());
    }

    // A reason longer than its column (400 characters) is refused before
    // anything is saved, with the same message on every engine, from the
    // desk's register and from vellacor-admin cancel-print alike.
    void cancelReasonLongerThanItsColumnIsRefused_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("throughAdmin");
        QTest::addColumn<int>("length");
        // Six rows an engine: two ways to cancel, each with a length that fits, one too many and
        // one far beyond.
        for (const Dialect engine : testEngines)
            for (const bool admin : {false, true}) {
                const QByteArray tag = QByteArray(driverTag(engine)) + (admin ? ", vellacor-admin" : ", register");
                QTest::newRow(tag + ": 400 fit") << int(engine) << admin << 400;
                QTest::newRow(tag + ": 401") << int(engine) << admin << 401;
                QTest::newRow(tag + ": 120,000") << int(engine) << admin << 120000;
            }
    }
    // Lengths 400 and 401 use "ç", 800 and 802 bytes, so a limit counted in bytes would refuse the
    // first; 120,000 uses "a", as "ç" would make 240,000 bytes.
    void cancelReasonLongerThanItsColumnIsRefused()
    {
        QFETCH(int, engine);
        QFETCH(bool, throughAdmin);
        QFETCH(int, length);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "register");
        const PrintRegister reg(conn.name());
        const QString code = newCode();
        reg.record({entry(code)}, 1001, "ESTACAO-01");
        // Characters, not bytes, count: "ç" takes two in UTF-8 (the long one
        // is plain, as a program's argument holds at most 128 KiB).
        const QString reason = QString(length > 400 * 2 ? u'a' : u'ç').repeated(length);

        QString refusal;
        if (throughAdmin) {
            QProcess admin;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The program runs in a process of its own and finds this test's database through the
            // settings file named here.
            env.insert("VELLACOR_CONFIG", writeIni(dir, s));
            admin.setProcessEnvironment(env);
            admin.start(VELLACOR_BIN_DIR "/vellacor-admin", {"cancel-print", grouped(code), reason});
            QVERIFY(admin.waitForFinished(60000));
            QCOMPARE(admin.exitCode() == 0, length <= 400);
            refusal = QString::fromUtf8(admin.readAllStandardError()).trimmed();
        } else {
            try {
                reg.cancel(code, reason);
            } catch (const DbError &e) {
                refusal = e.message();
            }
        }
        if (length <= 400) {
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            QCOMPARE(reg.find(code)->cancelReason, reason);
            return;
        }
        QCOMPARE(refusal, QStringLiteral("O motivo do cancelamento tem %1 caracteres; cabem no máximo 400.").arg(length));
        QVERIFY(!reg.find(code)->cancelled());
    }

    // A print whose register cannot be written entirely writes none of it.
    void aFailedRecordWritesNothing_data() { addEngineRows(); }
    void aFailedRecordWritesNothing()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "register");
        const PrintRegister reg(conn.name());
        const QString a = newCode(), b = newCode();
        reg.record({entry(a)}, 1001, "X");
        // b comes first and is new; a is on record already and fails. Finding b afterwards would
        // mean the batch was kept in part.
        QVERIFY_THROWS_EXCEPTION(DbError, reg.record({entry(b), entry(a)}, 1001, "X"));
        QVERIFY(!reg.find(b));
    }

    // The server drops the desk's session: the print that was cut off is an
    // error with the server's words, and the next one is kept, on a session
    // opened again. (Cancelling goes the same way.)
    void aLostSessionIsOpenedAgain()
    {
        // PostgreSQL alone, as the test ends the session with that server's own functions.
        const DatabaseSettings s = freshDatabase(Dialect::PostgreSql, dir, true);
        Connection conn(s, "register");
        const PrintRegister reg(conn.name());
        const QString a = newCode(), b = newCode();
        const auto dropSession = [&] {
            // The process number is read on the session to be dropped, and a second connection
            // ends it, so the register meets the loss at its next statement.
            QSqlQuery pid = exec(conn.name(), "SELECT pg_backend_pid()");
            QVERIFY(pid.next());
            Connection other(s, "other");
            exec(other.name(), "SELECT pg_terminate_backend(?)", {pid.value(0)});
        };
        dropSession();
        try {
            reg.record({entry(a)}, 1001, "X");
            QFAIL("a print on a dropped session was kept");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().trimmed().isEmpty(), "the error has no text");
        }
        reg.record({entry(b)}, 1001, "X");
        QVERIFY(reg.find(b));
        QVERIFY(!reg.find(a));

        // A cancellation starts with a look-up, which runs once more on the
        // reopened session; the change is then stored once.
        dropSession();
        reg.cancel(b, "Folha manchada");
        QVERIFY(reg.find(b)->cancelled());
        QVERIFY_THROWS_EXCEPTION(DbError, reg.cancel(b, "Folha manchada"));
    }

    // An older database gets the register and nothing else changes.
    void upgradeAddsOnlyMissingTables_data() { addEngineRows(); }
    void upgradeAddsOnlyMissingTables()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        Connection conn(s, "upgrade");
        // Makes the database look like one from before the register.
        exec(conn.name(), "DROP TABLE ENEM_EMISSOES");
        QSqlQuery before = exec(conn.name(), "SELECT COUNT(*) FROM ENEM_USUARIOS");
        before.next();
        const QStringList statements = schema::missingTableStatements(conn.database(), conn.dialect());
        // The table, then its history triggers.
        QCOMPARE(statements.filter(QRegularExpression("^CREATE TABLE")).size(), 1);
        // The statements run in the order given, and a trigger needs its table to exist.
        QVERIFY(statements.first().startsWith("CREATE TABLE ENEM_EMISSOES"));
        for (const QString &sql : statements)
            exec(conn.name(), sql);
        QCOMPARE(schema::differences(conn.database(), conn.dialect()), QStringList());
        QVERIFY(schema::missingTableStatements(conn.database(), conn.dialect()).isEmpty());
        QSqlQuery after = exec(conn.name(), "SELECT COUNT(*) FROM ENEM_USUARIOS");
        after.next();
        QCOMPARE(after.value(0).toInt(), before.value(0).toInt());
        // Without rows the comparison above would prove nothing.
        QVERIFY(after.value(0).toInt() > 0);
    }
};

// No window system is needed; the tests run on QCoreApplication. The .moc include must follow the
// class, since Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TstVerification)
#include "tst_verification.moc"
