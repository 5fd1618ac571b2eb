/*
 * Writes small INI files into a temporary directory, loads them with Settings::load and compares
 * the fields, or the setting named by a SettingsError, with what the text should give. Errors are
 * expected at two stages: load() rejects bad or missing values wherever they stand, while
 * requireDirectory() and requireFtp() complain about an incomplete group only when called. The
 * data-driven tests take their rows from the matching _data slot. Files made by write() share one
 * path, so a file must be loaded before the next one is written.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellacor;

class TstSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Truncation matters because the path is reused: a shorter text would otherwise keep the tail
    // of the previous one.
    QString write(const QByteArray &content)
    {
        const QString path = dir.filePath("vellacor.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The bytes may still be buffered here; the destructor of f flushes and closes the file on
        // return, before the caller loads it.
        f.write(content);
        return path;
    }

private slots:
    void readsGroupsAndResolvesPathsBesideTheFile()
    {
        const QString path = write("[database]\ndriver=sqlite\nname=dados/v.db\ntimeout=7\nstatementtimeout=90\n"
                                   "[directory]\nkind=local\nfile=senhas\n"
                                   "[ftp]\nhost=ftp.exemplo\nuser=u\npassword=p\nport=2121\ntls=true\nminrate=100\n");
        const Settings s = Settings::load(path);
        QCOMPARE(s.database.driver, Dialect::Sqlite);
        // A relative name is resolved against the directory of the settings file, not the working
        // directory of the process.
        QCOMPARE(s.database.name, dir.filePath("dados/v.db"));
        QCOMPARE(s.directory.file, dir.filePath("senhas"));
        QCOMPARE(s.ftp.port, 2121);
        QVERIFY(s.ftp.tls);
        QVERIFY(s.directory.tls);  // TLS unless a setting says otherwise
        // The file sets no marker, so the built-in one must come back.
        QCOMPARE(s.launchMarker, Settings::builtInLaunchMarker());
        // Deadlines: as written, or the defaults.
        QCOMPARE(s.database.connectTimeoutSeconds, 7);
        QCOMPARE(s.database.statementTimeoutSeconds, 90);
        // The text has no timeout under [directory] or [ftp] and no limit per file, so 15, 30 and
        // 1800 are defaults, while 7, 90 and 100 come from the file.
        QCOMPARE(s.directory.timeoutSeconds, 15);
        QCOMPARE(s.ftp.minRate, 100);
        QCOMPARE(s.ftp.timeoutSeconds, 30);
        QCOMPARE(s.ftp.maxFileSeconds, 1800);
        // Neither check returns a result to compare: an exception from a complete group is what
        // would fail the test.
        s.requireDirectory();
        s.requireFtp();
    }

    void errorsNameTheSettingAndTheFile_data()
    {
        // Each row spoils one setting; the key is the group/name text the message must contain.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::newRow("no driver") << QByteArray("[database]\nname=x\n") << "database/driver";
        QTest::newRow("unknown driver") << QByteArray("[database]\ndriver=mysql\nname=x\n") << "database/driver";
        QTest::newRow("no name") << QByteArray("[database]\ndriver=sqlite\n") << "database/name";
        // The rows with sqlite give no user, but with postgresql a missing one is an error already
        // at load.
        QTest::newRow("server without account")
            << QByteArray("[database]\ndriver=postgresql\nname=x\nhost=h\n") << "database/user";
        // A malformed number is refused at load even though nothing here asks for the FTP group.
        QTest::newRow("bad port") << QByteArray("[database]\ndriver=sqlite\nname=x\n[ftp]\nport=abc\n") << "ftp/port";
        QTest::newRow("bad bool") << QByteArray("[database]\ndriver=sqlite\nname=x\n[directory]\ntls=talvez\n")
                                  << "directory/tls";
        // Zero is refused as a deadline; it does not mean waiting without limit.
        QTest::newRow("zero deadline") << QByteArray("[database]\ndriver=sqlite\nname=x\n[directory]\ntimeout=0\n")
                                       << "directory/timeout";
        QTest::newRow("rate in words") << QByteArray("[database]\ndriver=sqlite\nname=x\n[ftp]\nminrate=lento\n")
                                       << "ftp/minrate";
    }
    void errorsNameTheSettingAndTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        const QString path = write(content);
        try {
            Settings::load(path);
            // Reached only when load() accepted the bad file.
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY2(e.message().contains(key), qPrintable(e.message()));
            // The message shows the path with the platform's separators, whereas filePath() joins
            // with forward slashes, so the expected text is converted first.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }

    void requiredGroupsAreChecked_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("key");
        QTest::newRow("no directory kind") << QByteArray("") << "directory/kind";
        QTest::newRow("ldap without uri") << QByteArray("[directory]\nkind=ldap\n") << "directory/uri";
        // The value itself holds an equals sign, so the line has to be split at the first one,
        // giving "cn=x".
        QTest::newRow("ldap bind without {user}")
            << QByteArray("[directory]\nkind=ldap\nuri=ldap://h\nbind=cn=x\n") << "directory/bind";
    }
    void requiredGroupsAreChecked()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, key);
        // Loading stays outside the try block: an incomplete directory group must pass here and be
        // refused only by requireDirectory().
        const Settings s = Settings::load(write("[database]\ndriver=sqlite\nname=x\n" + extra));
        try {
            s.requireDirectory();
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY2(e.message().contains(key), qPrintable(e.message()));
        }
    }

    void secretsStayOutOfMessages()
    {
        // A password key that is present but empty counts as missing.
        const Settings s = Settings::load(write("[database]\ndriver=sqlite\nname=x\n[ftp]\nhost=h\nuser=u\npassword=\n"));
        try {
            s.requireFtp();
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY(e.message().contains("ftp/password"));
        }
        // A file with the secret but no host: the message names the host, not the secret.
        const Settings withSecret = Settings::load(write("[database]\ndriver=sqlite\nname=x\n[ftp]\npassword=s3gr3d0\n"));
        try {
            withSecret.requireFtp();
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY(!e.message().contains("s3gr3d0"));
        }
    }

    // Passwords are read exactly as written, whatever the INI syntax would
    // make of them.
    void secretsAreReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("password");
        // QSettings would split an unquoted value at the comma into a list.
        QTest::newRow("comma") << QByteArray("pa,ss") << "pa,ss";
        // A semicolon directly after other text belongs to the value; in the path rows below, one
        // that follows blanks starts a comment.
        QTest::newRow("semicolon") << QByteArray("pa;ss") << "pa;ss";
        QTest::newRow("backslash") << QByteArray("pa\\ss") << "pa\\ss";
        // QSettings gives a leading @ a meaning of its own, as the mark of a serialized value.
        QTest::newRow("leading at") << QByteArray("@Variant(x)") << "@Variant(x)";
        // The quotes are dropped and the blanks inside them kept.
        QTest::newRow("quoted with blanks") << QByteArray("\"  pa ss \"") << "  pa ss ";
        QTest::newRow("accents") << QByteArray("s\xc3\xa9nha") << QString::fromUtf8("s\xc3\xa9nha");
    }

    void secretsAreReadAsWritten()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, password);
        // The same text goes into three groups, and the ftp line has blanks around its equals
        // sign, which must not become part of the password.
        const Settings s = Settings::load(write("[database]\ndriver=postgresql\nname=x\nuser=u\npassword=" + written
                                                + "\n[ftp]\nhost=h\nuser=u\npassword = " + written
                                                + "\n[verifier]\npassword=" + written + "\n"));
        QCOMPARE(s.database.password, password);
        QCOMPARE(s.ftp.password, password);
        QCOMPARE(s.verifier.password, password);
    }

    // Files named in the settings are read as written: Windows paths with
    // drive letters and backslashes, commas, a comment after the value, and a
    // file saved by an editor that starts it with a byte-order mark.
    void pathsAreReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("path");
        QTest::newRow("comment after it") << QByteArray("dados/v.db   ; o banco") << "dados/v.db";
        QTest::newRow("comma") << QByteArray("a,b/v.db") << "a,b/v.db";
        // Inside quotes the semicolon is part of the path; the one after the closing quote starts
        // the comment.
        QTest::newRow("quoted with a semicolon") << QByteArray("\"a;b/v.db\" ; nota") << "a;b/v.db";
#ifdef Q_OS_WIN
        QTest::newRow("drive and backslashes") << QByteArray("C:\\ProgramData\\Vellacor\\dados\\vellacor.db")
                                               << "C:\\ProgramData\\Vellacor\\dados\\vellacor.db";
        // If escapes were decoded, \t, \n and \a in this path would turn into control characters.
        QTest::newRow("backslash escapes untouched") << QByteArray("C:\\temp\\new\\a.db") << "C:\\temp\\new\\a.db";
        QTest::newRow("network share") << QByteArray("\\\\servidor\\vellacor\\v.db") << "\\\\servidor\\vellacor\\v.db";
#endif
    }

    void pathsAreReadAsWritten()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, path);
        // The expected value follows the same rule as the loader: "a,b/v.db" becomes that path
        // under the temporary directory, while an absolute one stays as it is.
        if (QDir::isRelativePath(path))  // beside the settings file
            path = dir.filePath(path);
        // Every row runs without and with the UTF-8 byte-order mark, which stands right before
        // "[database]" and would spoil that group's header if it were not skipped.
        for (const QByteArray &start : {QByteArray(), QByteArray("\xef\xbb\xbf")}) {
            // There is no directory/uri although the kind is ldap; that passes because only
            // requireDirectory() asks for it.
            const Settings s = Settings::load(write(start + "[database]\ndriver=sqlite\nname=" + written
                                                    + "\n[directory]\nkind=ldap\ncafile=" + written
                                                    + "\nfile=" + written + "\n[ftp]\ncafile=" + written + "\n"));
            QCOMPARE(s.database.name, path);
            QCOMPARE(s.directory.caFile, path);
            QCOMPARE(s.directory.file, path);
            QCOMPARE(s.ftp.caFile, path);
        }
    }

    // FTP is TLS unless the file says otherwise; the database's TLS mode is libpq's.
    void transportSecurity()
    {
        const Settings defaults = Settings::load(write("[database]\ndriver=sqlite\nname=x\n[ftp]\nhost=h\n"));
        QVERIFY(defaults.ftp.tls);
        QVERIFY(defaults.database.sslMode.isEmpty());
        const Settings set = Settings::load(write("[database]\ndriver=postgresql\nname=x\nuser=u\nsslmode=verify-full\n"
                                                  "[ftp]\ntls=false\n"));
        QVERIFY(!set.ftp.tls);
        QCOMPARE(set.database.sslMode, QString("verify-full"));
        try {
            // An unknown mode is refused at load, before any connection is tried.
            Settings::load(write("[database]\ndriver=postgresql\nname=x\nuser=u\nsslmode=sempre\n"));
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY2(e.message().contains("database/sslmode"), qPrintable(e.message()));
        }
    }

    void missingFileIsNamed()
    {
        try {
            // filePath() only builds the name and creates nothing, so the file is really absent.
            Settings::load(dir.filePath("nao-existe.ini"));
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QVERIFY(e.message().contains("nao-existe.ini"));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
