// The launcher: derived names, moments, the release query, signed manifests,
// downloads from real FTP servers on 127.0.0.1 (plain, TLS, cut short, slow,
// trickling) with their deadlines and cancel, the launcher window's flows and
// the real programs.

#include "accelerators.h"
#include "connection.h"
#include "dberror.h"
#include "derivednames.h"
#include "ftpclient.h"
#include "manifest.h"
#include "moments.h"
#include "plainlabels.h"
#include "releasedb.h"
#include "releasequery.h"
#include "scriptedprompter.h"
#include "silentserver.h"
#include "testdb.h"
#include "tfrmcopia.h"
#include "tfrmprincipal.h"
#include "updater.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellacor;
using namespace vellacor::pardelo;
using namespace vellacor::testing;

namespace {

// One login and one home folder serve the different modes; only the port differs. A file written
// once under the home can therefore be fetched from whichever server a case picks.
struct FtpServers {
    QString home, user, password, caFile;
    QHash<QString, int> ports;  // by mode: plain, tls, short, slow, trickle
};

// Reads ftp.env as lines of KEY=value and skips keys it does not know. Without that file qFatal
// ends the whole run instead of failing one case, because the download cases mean nothing without
// their servers.
FtpServers readFtpServers()
{
    FtpServers f;
    QFile env(QDir(serversDir()).filePath("ftp.env"));
    if (!env.open(QIODevice::ReadOnly))
        qFatal("FTP test servers are not running (no %s)", qPrintable(env.fileName()));
    while (!env.atEnd()) {
        const QString line = QString::fromUtf8(env.readLine()).trimmed();
        // Splits at the first equals sign only: the value runs to the end of the line, so a
        // password that itself holds an equals sign stays whole.
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        // The port keys carry the mode in the middle. FTP_TLS_PORT has 12 characters; less 4 for
        // the prefix and 5 for the suffix leaves 3 from position 4, so its number is stored under
        // "tls", the lower-case form settingsFor looks up.
        if (key == "FTP_HOME") f.home = value;
        else if (key == "FTP_USER") f.user = value;
        else if (key == "FTP_PASSWORD") f.password = value;
        else if (key == "FTP_CAFILE") f.caFile = value;
        else if (key.startsWith("FTP_") && key.endsWith("_PORT"))
            f.ports.insert(key.mid(4, key.size() - 9).toLower(), value.toInt());
    }
    return f;
}

// A port on 127.0.0.1 that nothing listens on: bound, read and released.
int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The braces above left sin_port at zero, which makes the system choose a free port;
    // getsockname then writes that choice back into the address.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    // The port is held in network byte order, hence ntohs. If the socket could not be made or
    // bound, the result is 0.
    return bound ? ntohs(address.sin_port) : 0;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison,
// and a started.txt that was never written counts as no starts.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folder first, since remote files lie in a subfolder of the FTP home. A failing
// QVERIFY2 returns from this helper only: the test is marked as failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Must follow the last write to the file, because a later write would set the time anew.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    // ReadWrite keeps the content; WriteOnly alone would empty the file before its time is set.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A stand-in for the desk: records each start ("<version> <argument count> <first
// argument>") in started.txt beside itself.
QByteArray deskScript(const QByteArray &version)
{
    // The appending >> keeps earlier lines, so a desk started twice leaves two lines and a case
    // can tell one start from two.
    return "#!/bin/sh\necho \"" + version + " $# $1\" >> \"$(dirname \"$0\")/started.txt\"\n";
}

// Writes, then permits, then dates the desk. A newly written file has no execute right, and
// without it the launcher could not start the script; the time comes last so that the writing does
// not disturb it.
void installDesk(const QString &path, const QByteArray &version, const QDateTime &modified)
{
    writeFile(path, deskScript(version));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setModified(path, modified);
}

// Whether some process runs the file: a desk the launcher started that has
// not ended yet (its start is recorded when it ends).
bool running(const QString &file)
{
    // The arguments in cmdline are separated by zero bytes, and whole arguments are compared, so a
    // longer path that merely contains this one does not match. A script is run by its shell,
    // which makes the desk's path an argument there and not the program name. A process that ended
    // since the listing cannot be opened and is passed over.
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(path))
            return true;
    }
    return false;
}

// One entry for each recorded start, in the order of the starts; the empty piece after the last
// line break is dropped.
QStringList startsRecorded(const QString &folder)
{
    return QString::fromUtf8(readAll(QDir(folder).filePath("started.txt"))).split('\n', Qt::SkipEmptyParts);
}

// The moment that the cases treat as the recorded release. It ends on a whole minute because the
// database keeps the time as hours and minutes. Changing it means changing the texts that repeat
// it: the default "10:30" of sqliteWithRelease, the times in releaseQuery, and "15/03/2024
// 10:30:00" in launcherWindow.
const QDateTime releaseAt(QDate(2024, 3, 15), QTime(10, 30));
// The blanks are there to be kept: a marker broken up at them would reach the desk as three
// arguments, and started.txt would show 3 instead of 1.
const QString marker = QStringLiteral("/MARCA DE TESTE");

// What a case spoils on purpose, one thing at a time. publish() acts on the faults that lie in the
// server's files; the wrong password, the server that is down, the missing publisher key and the
// untrusted certificate lie in the launcher's settings, and download() applies those. A new value
// needs its branch in one of the two, or the case runs as if nothing were wrong.
enum class Fault {
    None,
    WrongPassword,
    MissingExecutable,
    BadSignature,
    ForeignKey,
    OtherMoment,
    OtherApplication,
    WrongChecksum,
    LongerThanManifest,
    ServerDown,
    NoPublisherKey,
    UntrustedCertificate,
};

} // namespace

// The data columns store their values by meta type, so these types must be declared before a test
// uses them as a column, and outside any namespace.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TstLauncher : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Filled once by initTestCase and only read afterwards.
    FtpServers ftp;
    // The settings carry the public key of publisher, so what it signs is accepted. The secret key
    // of stranger makes signatures that are sound in themselves but belong to a key the launcher
    // does not know.
    KeyPair publisher, stranger;
    // Its list of shown boxes is how a test learns which messages the user would have seen.
    ScriptedPrompter *prompts = nullptr;
    // Shared by newFolder and uniqueBaseName and never reset, so neither hands out the same name
    // twice in a run.
    int folderCount = 0;

    // A new folder with blanks in its name, for one launcher and its desk.
    QString newFolder()
    {
        const QString path = tmp.filePath(QStringLiteral("pasta %1 com espaços").arg(++folderCount));
        QDir().mkpath(path);
        return path;
    }

    // A name no other case uses on the shared FTP home.
    QString uniqueBaseName() { return QStringLiteral("sis%1").arg(++folderCount); }

    // Settings with which an update succeeds on the plain and the tls server. A case takes this
    // copy and spoils the one field it is about, so a failure can only come from that field.
    Settings settingsFor(const QString &mode, const DatabaseSettings &db = {}) const
    {
        Settings s;
        s.database = db;
        s.ftp.host = QStringLiteral("127.0.0.1");
        // A mode that ftp.env does not list gives port 0.
        s.ftp.port = ftp.ports.value(mode);
        s.ftp.user = ftp.user;
        s.ftp.password = ftp.password;
        s.ftp.tls = mode == "tls";
        s.ftp.caFile = s.ftp.tls ? ftp.caFile : QString();
        s.publisherKey = QString::fromLatin1(publisher.publicKey);
        s.launchMarker = marker;
        return s;
    }

    // Puts an executable, its manifest and signature on the release server.
    void publish(const DerivedNames &names, const QByteArray &executable, Fault fault = Fault::None)
    {
        // Builds the manifest, signs its text and writes the files. Faults in the manifest's
        // fields go in before the signing, so the signature is good and the launcher has to notice
        // the field itself; BadSignature changes the text after the signing, so only the signature
        // can give it away.
        Manifest m;
        m.applicationKey = fault == Fault::OtherApplication ? QStringLiteral("OUTRO.EXE") : names.applicationKey;
        m.moment = fault == Fault::OtherMoment ? releaseAt.addDays(-7) : releaseAt;
        m.size = executable.size();
        // Swapping the first byte keeps the length: the size in the manifest still fits the
        // executable, and only the checksum differs.
        m.sha256 = QCryptographicHash::hash(fault == Fault::WrongChecksum ? QByteArray(executable).replace(0, 1, "X") : executable,
                                            QCryptographicHash::Sha256);
        // The manifest now announces one byte fewer than the server will send.
        if (fault == Fault::LongerThanManifest)
            m.size -= 1;
        QByteArray text = m.toBytes();
        const QByteArray signature = sign(text, fault == Fault::ForeignKey ? stranger.secretKey : publisher.secretKey);
        if (fault == Fault::BadSignature)
            text.replace("size: ", "size:  ");  // altered after signing
        // The plain, tls, short, slow and trickling servers share this folder, so two cases using
        // the same names would overwrite each other's release; callers take theirs from
        // uniqueBaseName.
        const QDir home(ftp.home);
        if (fault != Fault::MissingExecutable)
            writeFile(home.filePath(names.remoteFile), executable);
        // Written even when the executable is left out, so MissingExecutable fails on the fetch of
        // the desk itself and not on an earlier file.
        writeFile(home.filePath(names.manifestRemoteFile()), text);
        writeFile(home.filePath(names.signatureRemoteFile()), signature);
    }

    // Makes the database of one launcher with a single release in it. Without the note row the
    // join in findRelease returns nothing, which is how a case gets a parameter error; a time such
    // as "10h30" gets the same result by another way, as the row is found but its time cannot be
    // read.
    DatabaseSettings sqliteWithRelease(const QString &folder, const QString &applicationKey, bool withNote = true,
                                       const QString &time = QStringLiteral("10:30"))
    {
        // The file lies in the launcher's own folder, so a case that lists that folder with
        // entries() must not use this helper, or dados.db appears beside the desk.
        const DatabaseSettings db = sqliteSettings(QDir(folder).filePath("dados.db"));
        Connection c(db, "tst-release");
        schema::createTables(c.database(), c.dialect());
        // The CRLF in the note is deliberate: launcherWindow expects it to reach the window as a
        // single line break.
        if (!applicationKey.isEmpty())
            insertRelease(c.name(), {7, applicationKey, releaseAt.date(), time, "Correção da impressão.\r\nNovo relatório.", withNote});
        return db;
    }

    // Hidden and system files are listed as well, so a temporary file whose name begins with a dot
    // does not escape the checks that only the desk is left.
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    // Runs before the data functions, which matters here: verifyManifest_data already signs with
    // the two key pairs.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        ftp = readFtpServers();
        publisher = generateKeyPair();
        stranger = generateKeyPair();
    }

    // Runs before each test and each of its data rows, so the boxes of one row are not counted in
    // the next.
    void init() { prompts = ScriptedPrompter::installNew(); }

    // The test servers' password is on no command line, where any user of
    // the machine reads it.
    void serverPasswordIsOnNoCommandLine()
    {
        // Every text contains the empty one, so with an empty password the search below would
        // report the first process it could read.
        QVERIFY(!ftp.password.isEmpty());
        const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
        for (const QString &pid : pids) {
            // A process may end between the listing and this line; its file then fails to open and
            // the process is skipped.
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly))
                QVERIFY2(!cmdline.readAll().contains(ftp.password.toUtf8()), qPrintable("process " + pid));
        }
    }

    // ------------------------------------------------------------ names

    void derivedNames_data()
    {
        // The rule behind the rows: a final .exe, in whatever case, is dropped and the rest of the
        // file name kept. That rest gets ".mdl.exe" as written for the desk, and ".EXE" in
        // capitals for the key. So pardelo.Exe gives pardelo.mdl.exe and PARDELO.EXE, while in
        // app.exe.old the inner .exe stays.
        QTest::addColumn<QString>("launcherFile");
        QTest::addColumn<QString>("deskFileName");
        QTest::addColumn<QString>("applicationKey");
        QTest::addColumn<QString>("remoteFile");
        QTest::newRow("linux file without extension") << "/opt/ifz/pardelo" << "pardelo.mdl.exe" << "PARDELO.EXE" << "executaveis/pardelo.mdl.exe";
        QTest::newRow("windows name in capitals") << "/opt/ifz/PARDELO.EXE" << "PARDELO.mdl.exe" << "PARDELO.EXE" << "executaveis/PARDELO.mdl.exe";
        QTest::newRow("mixed-case extension") << "/opt/ifz/pardelo.Exe" << "pardelo.mdl.exe" << "PARDELO.EXE" << "executaveis/pardelo.mdl.exe";
        QTest::newRow("Desk.exe") << "/opt/ifz/Desk.exe" << "Desk.mdl.exe" << "DESK.EXE" << "executaveis/Desk.mdl.exe";
        QTest::newRow("blanks in folder and name") << "/opt/meus programas/meu sistema" << "meu sistema.mdl.exe" << "MEU SISTEMA.EXE" << "executaveis/meu sistema.mdl.exe";
        QTest::newRow("short name kept whole") << "/opt/ifz/abc" << "abc.mdl.exe" << "ABC.EXE" << "executaveis/abc.mdl.exe";
        QTest::newRow(".exe only at the end") << "/opt/ifz/app.exe.old" << "app.exe.old.mdl.exe" << "APP.EXE.OLD.EXE" << "executaveis/app.exe.old.mdl.exe";
    }

    void derivedNames()
    {
        QFETCH(QString, launcherFile);
        QFETCH(QString, deskFileName);
        QFETCH(QString, applicationKey);
        QFETCH(QString, remoteFile);
        const DerivedNames n = deriveNames(launcherFile);
        QCOMPARE(n.deskFileName, deskFileName);
        // The desk is expected in the launcher's own folder, whatever blanks the path holds.
        QCOMPARE(n.deskPath, QFileInfo(launcherFile).absolutePath() + "/" + deskFileName);
        QCOMPARE(n.applicationKey, applicationKey);
        QCOMPARE(n.remoteFile, remoteFile);
        QCOMPARE(n.manifestRemoteFile(), remoteFile + ".manifest");
        QCOMPARE(n.signatureRemoteFile(), remoteFile + ".sig");
    }

    // ------------------------------------------------------------ moments

    void localMomentIsWholeSecondsOrTheMissingDate()
    {
        // A missing desk counts as dated 1 January 2001, which makes an ordinary release newer
        // than it and so leads to a first download. For a present desk the fraction is cut off,
        // not rounded: 10:30:15.870 reads as 10:30:15.
        const QString folder = newFolder();
        QCOMPARE(localMoment(QDir(folder).filePath("nada.mdl.exe")), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        const QString desk = QDir(folder).filePath("x.mdl.exe");
        writeFile(desk, "x");
        setModified(desk, QDateTime(QDate(2024, 3, 15), QTime(10, 30, 15, 870)));
        QCOMPARE(localMoment(desk), QDateTime(QDate(2024, 3, 15), QTime(10, 30, 15)));
    }

    void releaseMoment_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("time");
        // Values streamed into a row must have exactly the column's type, which is why the rows
        // spell out the optional, filled or empty, instead of giving a bare date.
        QTest::addColumn<std::optional<QDateTime>>("expected");
        const QDate d(2024, 3, 15);
        QTest::newRow("hours and minutes") << d << "10:30" << std::optional(QDateTime(d, QTime(10, 30, 0)));
        QTest::newRow("one-digit hour") << d << "9:05" << std::optional(QDateTime(d, QTime(9, 5, 0)));
        QTest::newRow("blank-padded") << d << " 23:59 " << std::optional(QDateTime(d, QTime(23, 59, 0)));
        // From here on the moment must come out empty. Qt's own time reading would take some of
        // these, such as a time with seconds, under other formats; the records hold hours and
        // minutes only, and what departs from that is not guessed at.
        QTest::newRow("empty") << d << "" << std::optional<QDateTime>();
        QTest::newRow("with seconds") << d << "10:30:15" << std::optional<QDateTime>();
        QTest::newRow("letters") << d << "10h30" << std::optional<QDateTime>();
        QTest::newRow("hour 25") << d << "25:00" << std::optional<QDateTime>();
        QTest::newRow("minute 60") << d << "10:60" << std::optional<QDateTime>();
        QTest::newRow("no day") << QDate() << "10:30" << std::optional<QDateTime>();
    }

    void releaseMoment()
    {
        QFETCH(QDate, day);
        QFETCH(QString, time);
        QFETCH(std::optional<QDateTime>, expected);
        // The qualified name calls the free function; the plain name would mean this test.
        QCOMPARE(pardelo::releaseMoment(day, time), expected);
    }

    void releaseIsNewer_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<bool>("newer");
        // The release knows only minutes, the desk has seconds. Against a release at 10:30:00 a
        // desk of 10:30:01 is not older and stays, while one of 10:29:59 is older by a second and
        // gets replaced.
        QTest::newRow("same minute, seconds above zero") << QDateTime(releaseAt.date(), QTime(10, 30, 1)) << false;
        QTest::newRow("same moment") << releaseAt << false;
        QTest::newRow("local a second older") << releaseAt.addSecs(-1) << true;
        QTest::newRow("local copy newer") << releaseAt.addDays(3) << false;
        QTest::newRow("desk missing") << missingDeskMoment() << true;
    }

    void releaseIsNewer()
    {
        QFETCH(QDateTime, local);
        QFETCH(bool, newer);
        QCOMPARE(pardelo::releaseIsNewer(releaseAt, local), newer);
        // Without a release there is nothing to be newer, whatever the desk's age.
        QVERIFY(!pardelo::releaseIsNewer(std::nullopt, local));
    }

    // ------------------------------------------------------------ release query

    void releaseQuery_data()
    {
        QTest::addColumn<Dialect>("driver");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("noteTime");   // time of the note row; empty: no note row
        QTest::addColumn<bool>("found");
        // The rows repeat for each engine, because the databases store and compare dates in forms
        // of their own and a join that works on one may find nothing on another.
        for (const Dialect d : testEngines) {
            const QByteArray tag = driverTag(d);
            QTest::newRow(tag + ": matching rows") << d << "PARDELO.EXE" << "10:30" << true;
            QTest::newRow(tag + ": unknown key") << d << "NADA.EXE" << "10:30" << false;
            // The match respects case, so the capitals that deriveNames gives the key are needed
            // to find the row.
            QTest::newRow(tag + ": key in lower case") << d << "pardelo.exe" << "10:30" << false;
            QTest::newRow(tag + ": no note row") << d << "PARDELO.EXE" << "" << false;
            QTest::newRow(tag + ": note of another time") << d << "PARDELO.EXE" << "10:31" << false;
            // The key is bound as a value. Were it pasted into the statement, its quote would end
            // the text, the OR would hold for each joined row, and a release would be found.
            QTest::newRow(tag + ": key with a quote") << d << "X' OR '1'='1" << "10:30" << false;
        }
    }

    void releaseQuery()
    {
        QFETCH(Dialect, driver);
        QFETCH(QString, key);
        QFETCH(QString, noteTime);
        QFETCH(bool, found);
        Connection c(freshDatabase(driver, tmp), "tst-query");
        // Added without a note, so that the case can add one at a time of its own choosing or
        // leave it out.
        insertRelease(c.name(), {1, "PARDELO.EXE", releaseAt.date(), "10:30", {}, false});
        // A second, complete release: a query that disregarded the key would return this one and
        // be noticed.
        insertRelease(c.name(), {2, "OUTRO.EXE", releaseAt.date().addDays(1), "08:00", "outro sistema"});
        // The code and the day are copied from the program row, so the day is in exactly the form
        // the engine stored. Only the time and the text come from the case, and a mismatch can
        // then lie in the time alone.
        if (!noteTime.isEmpty())
            exec(c.name(), "INSERT INTO GER_ATUALIZACOES (CODAPLICACAO, DATA_ATUALIZACAO, TIME_ATUALIZACAO, TEXTO_ATUALIZACAO) "
                           "SELECT CODAPLICACAO, DATA_ATUALIZACAO, ?, ? FROM GER_APLICACOES WHERE CODAPLICACAO = 1",
                 {noteTime, "nota do pardelo"});
        const auto release = findRelease(c.name(), key);
        QCOMPARE(release.has_value(), found);
        if (found) {
            QCOMPARE(release->day, releaseAt.date());
            QCOMPARE(release->time, QString("10:30"));
            QCOMPARE(release->note, QString("nota do pardelo"));
        }
    }

    // The release query at start-up waits for its connection at most the
    // configured time, then the launcher ends with the message.
    void silentDatabaseEndsTheStartWithAMessage()
    {
        SilentServer server;
        QVERIFY(server.port() > 0);
        const DatabaseSettings db = silentPostgres(server.port());
        const DerivedNames names = deriveNames(QDir(newFolder()).filePath(uniqueBaseName()));
        QElapsedTimer clock;
        clock.start();
        // The constructor itself runs the release query, so its failure leaves as an exception and
        // no window comes to exist. Getting past that line is the failure.
        try {
            TfrmPrincipal window(settingsFor("plain", db), names);
            QFAIL("a silent server was taken as the database");
        } catch (const DbError &e) {
            // The message names a limit of 2 seconds. The bound of 8 allows for a busy machine and
            // still shows that the wait was cut off.
            QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY2(e.message().startsWith(QStringLiteral("O servidor de banco de dados 127.0.0.1:%1 não respondeu em 2 segundos.")
                                                .arg(server.port())),
                     qPrintable(e.message()));
        }
    }

    void unreadableReleaseTimeIsAParameterError()
    {
        const QString folder = newFolder();
        // Program row and note row both carry "10h30", so the join does find the release and only
        // the reading of the time fails.
        const DatabaseSettings db = sqliteWithRelease(folder, "PARDELO.EXE", true, "10h30");
        Connection c(db, "tst-check");
        const UpdateCheck check = checkForUpdate(c.name(), "PARDELO.EXE", QDir(folder).filePath("pardelo.mdl.exe"));
        QVERIFY(check.parameterError());
        // The result must be consistent in itself: an error, no newer release, and no text to
        // show.
        QVERIFY(!check.releaseIsNewer());
        QCOMPARE(check.releaseText("PARDELO.EXE"), QString());
    }

    // ------------------------------------------------------------ manifests

    void verifyManifest_data()
    {
        QTest::addColumn<QString>("publisherKey");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<qint64>("receivedSize");
        QTest::addColumn<QByteArray>("receivedBytes");
        QTest::addColumn<Refusal>("refusal");

        // Each refused row breaks one thing and leaves in order what is checked before it, so the
        // refusal shows which check caught it. PARDELO.EXE and releaseAt are what the test below
        // asks for; changing them here alone makes the good row fail.
        const QByteArray payload = "conteúdo do executável";
        Manifest m{"PARDELO.EXE", releaseAt, payload.size(), QCryptographicHash::hash(payload, QCryptographicHash::Sha256)};
        const QByteArray good = m.toBytes();
        const QString key = QString::fromLatin1(publisher.publicKey);
        auto signedBy = [](const QByteArray &text, const KeyPair &k) { return sign(text, k.secretKey); };
        Manifest older = m, other = m;
        older.moment = releaseAt.addDays(-30);
        other.applicationKey = "OUTRO.EXE";

        QTest::newRow("good") << key << good << signedBy(good, publisher) << m.size << payload << Refusal::None;
        QTest::newRow("altered after signing") << key << QByteArray(good).replace("size: ", "size: 1") << signedBy(good, publisher) << m.size << payload << Refusal::BadSignature;
        QTest::newRow("signature of garbage") << key << good << QByteArray("bm90IGEgc2lnbmF0dXJl") << m.size << payload << Refusal::BadSignature;
        QTest::newRow("signed by another key") << key << good << signedBy(good, stranger) << m.size << payload << Refusal::BadSignature;
        QTest::newRow("another program") << key << other.toBytes() << signedBy(other.toBytes(), publisher) << m.size << payload << Refusal::WrongApplication;
        // Correctly signed, but for a release 30 days earlier. A good signature is not enough: the
        // moment must be the one the database names, or an old desk could take the place of the
        // current one.
        QTest::newRow("older signed release") << key << older.toBytes() << signedBy(older.toBytes(), publisher) << m.size << payload << Refusal::WrongMoment;
        // The signature fits this text, so the refusal comes from reading it as a manifest.
        QTest::newRow("signed but not a manifest") << key << QByteArray("olá") << signedBy("olá", publisher) << m.size << payload << Refusal::MalformedManifest;
        // The size is handed over apart from the bytes, so this row gives a size one too small
        // with the right hash, and the next one the right size with a wrong hash.
        QTest::newRow("wrong size") << key << good << signedBy(good, publisher) << m.size - 1 << payload << Refusal::WrongSize;
        QTest::newRow("wrong hash") << key << good << signedBy(good, publisher) << m.size << QByteArray(payload).replace(0, 1, "C") << Refusal::WrongChecksum;
        QTest::newRow("missing key") << QString() << good << signedBy(good, publisher) << m.size << payload << Refusal::NoPublisherKey;
        QTest::newRow("key not base64 of 32 bytes") << QString("abc") << good << signedBy(good, publisher) << m.size << payload << Refusal::BadPublisherKey;
    }

    void verifyManifest()
    {
        QFETCH(QString, publisherKey);
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, signature);
        QFETCH(qint64, receivedSize);
        QFETCH(QByteArray, receivedBytes);
        QFETCH(Refusal, refusal);
        // Checks in the two stages that a download has: first the manifest with its signature,
        // then the received file against it. The manifest in verified is used only if the first
        // stage accepted it; otherwise the first refusal stands.
        Manifest verified;
        Refusal r = pardelo::verifyManifest(manifest, signature, publisherKey, "PARDELO.EXE", releaseAt, &verified);
        if (r == Refusal::None)
            r = verifyPayload(verified, receivedSize, QCryptographicHash::hash(receivedBytes, QCryptographicHash::Sha256));
        QCOMPARE(r, refusal);
        // A refusal must have words for the user, as this text is what the error box shows.
        if (refusal != Refusal::None)
            QVERIFY(!refusalMessage(refusal).isEmpty());
    }

    // ------------------------------------------------------------ downloads

    void download_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error");  // empty: installed; otherwise how the message starts
        // Transfer failures begin with these words and go on with the file's name and the cause;
        // refusals after a complete transfer have a fixed text of their own. The beginning of the
        // message thus tells the two kinds apart.
        const QString ftpError = QStringLiteral("Erro ao copiar o arquivo ");
        QTest::newRow("plain: signed release") << "plain" << Fault::None << QString();
        QTest::newRow("tls: signed release") << "tls" << Fault::None << QString();
        QTest::newRow("tls: certificate not trusted") << "tls" << Fault::UntrustedCertificate << ftpError;
        QTest::newRow("wrong password") << "plain" << Fault::WrongPassword << ftpError;
        QTest::newRow("server down") << "plain" << Fault::ServerDown << ftpError;
        QTest::newRow("missing remote file") << "plain" << Fault::MissingExecutable << ftpError;
        // Nothing is wrong with the published files here: the fault lies in the server, which ends
        // the transfer early.
        QTest::newRow("transfer cut short") << "short" << Fault::None << ftpError;
        QTest::newRow("bad signature") << "plain" << Fault::BadSignature << refusalMessage(Refusal::BadSignature);
        QTest::newRow("signed by another key") << "plain" << Fault::ForeignKey << refusalMessage(Refusal::BadSignature);
        QTest::newRow("manifest of another release") << "plain" << Fault::OtherMoment << refusalMessage(Refusal::WrongMoment);
        QTest::newRow("manifest of another program") << "plain" << Fault::OtherApplication << refusalMessage(Refusal::WrongApplication);
        QTest::newRow("wrong checksum") << "plain" << Fault::WrongChecksum << refusalMessage(Refusal::WrongChecksum);
        QTest::newRow("more bytes than the manifest") << "plain" << Fault::LongerThanManifest << refusalMessage(Refusal::WrongSize);
        QTest::newRow("no publisher key") << "plain" << Fault::NoPublisherKey << refusalMessage(Refusal::NoPublisherKey);
    }

    void download()
    {
        // Runs the whole update without a window, against a desk one day older than the release.
        // On success the desk must be the new one; after a failure the old one must be there
        // unchanged, with nothing else in the folder.
        QFETCH(QString, server);
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        // The shell takes the long run of # as a comment, so the padded desk is still a valid
        // script, now large enough to arrive in many pieces.
        const QByteArray oldDesk = deskScript("velho"), newDesk = deskScript("novo") + QByteArray(200000, '#');
        installDesk(names.deskPath, "velho", releaseAt.addDays(-1));
        publish(names, newDesk, fault);

        // The files on the server are already spoiled by publish(); what follows are the faults in
        // the launcher's own settings.
        Settings settings = settingsFor(server);
        if (fault == Fault::WrongPassword)
            settings.ftp.password = "senha errada";
        if (fault == Fault::ServerDown)
            settings.ftp.port = unusedPort();
        if (fault == Fault::NoPublisherKey)
            settings.publisherKey.clear();
        // The server shows the same certificate as in the good tls row, but no authority is now
        // named that vouches for it.
        if (fault == Fault::UntrustedCertificate)
            settings.ftp.caFile.clear();
        UpdateProgress progress;
        const UpdateOutcome outcome = installRelease({settings, names, releaseAt}, &progress);

        // The text may end up before the user, so the password must not be in it, whichever fault
        // struck.
        QVERIFY(!outcome.error.contains(ftp.password));
        QCOMPARE(entries(folder), QStringList{names.deskFileName});  // no temporary file left
        if (error.isEmpty()) {
            QVERIFY2(outcome.installed, qPrintable(outcome.error));
            QCOMPARE(readAll(names.deskPath), newDesk);
            // A file received by FTP has no execute right of its own on Linux; the update has to
            // grant it, or the new desk could not start.
            QVERIFY(QFileInfo(names.deskPath).isExecutable());
            // The counter covers the desk alone: the bytes of manifest and signature are not
            // added, or the sum would exceed this size.
            QCOMPARE(progress.received.load(), qint64(newDesk.size()));
        } else {
            QVERIFY(!outcome.installed);
            QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
            QCOMPARE(readAll(names.deskPath), oldDesk);
        }
    }

    void publisherToolSignsWhatTheLauncherAccepts()
    {
        const QString bin = QStringLiteral(VELLACOR_BIN_DIR) + "/pardelo-release";
        const QString folder = newFolder();
        const QString secret = QDir(folder).filePath("publicador.key");
        QProcess keygen;
        keygen.start(bin, {"keygen", "--out", secret});
        QVERIFY(keygen.waitForFinished());
        QCOMPARE(keygen.exitCode(), 0);
        // Qt reports the current user's rights in a group of bits of their own, 0x0700. The mask
        // leaves those out and keeps owner, group and others, so the comparison demands reading
        // and writing for the owner and nothing for anyone else.
        QCOMPARE(int(QFileInfo(secret).permissions()) & 0x7077, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QByteArray printed = keygen.readAllStandardOutput();
        // The marker "publickey=" is 10 characters long, so the key begins 10 after its position;
        // trimmed() takes off the line break.
        const QString publicKey = QString::fromLatin1(printed.mid(printed.indexOf("publickey=") + 10).trimmed());

        keygen.start(bin, {"keygen", "--out", secret});  // never over an existing key
        QVERIFY(keygen.waitForFinished());
        QVERIFY(keygen.exitCode() != 0);

        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        const QString release = QDir(ftp.home).filePath(names.remoteFile);
        // Only the executable is written here. The tool has to leave the manifest and signature
        // beside it under the names the launcher fetches, or the installation below fails.
        writeFile(release, deskScript("assinado"));
        QProcess signer;
        // The key and moment signed here must be those the launcher derives and is asked to
        // install; otherwise a correct signature would still be refused.
        signer.start(bin, {"sign", "--key", secret, "--app-key", names.applicationKey, "--moment", momentText(releaseAt), release});
        QVERIFY(signer.waitForFinished());
        QCOMPARE(signer.exitCode(), 0);

        Settings settings = settingsFor("plain");
        // From here the launcher accepts the tool's new key in place of the one made in
        // initTestCase.
        settings.publisherKey = publicKey;
        const UpdateOutcome outcome = installRelease({settings, names, releaseAt});
        QVERIFY2(outcome.installed, qPrintable(outcome.error));
        QCOMPARE(readAll(names.deskPath), deskScript("assinado"));
    }

    // ------------------------------------------------------------ launcher window

    void launcherWindow_data()
    {
        QTest::addColumn<int>("deskAgeDays");   // desk modified this many days before the release
        QTest::addColumn<bool>("withNote");     // false: no note row (parameter error)
        QTest::addColumn<QString>("button");    // "", "btAtualizar" or "btFechar"
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("starts");
        // The line expected in started.txt: the version, one argument, and the marker as that
        // argument.
        const QString started = QStringLiteral("%1 1 ") + marker;
        // A negative age makes the desk newer than the release: -2 dates it 17 March 2024.
        QTest::newRow("current copy: no window, desk started once") << -2 << true << "" << Fault::None << false << QStringList() << QStringList{started.arg("velho")};
        QTest::newRow("same minute, later second: no download") << 0 << true << "" << Fault::None << false << QStringList() << QStringList{started.arg("velho")};
        QTest::newRow("newer release, ATUALIZAR") << 1 << true << "btAtualizar" << Fault::None << true << QStringList() << QStringList{started.arg("novo")};
        // FECHAR is the one way out that starts nothing. A refused update and a parameter error
        // followed by ATUALIZAR both fall back to the desk already there.
        QTest::newRow("newer release, FECHAR") << 1 << true << "btFechar" << Fault::None << true << QStringList() << QStringList();
        QTest::newRow("refused download starts the old desk") << 1 << true << "btAtualizar" << Fault::BadSignature << true
                                                               << QStringList{"error:" + refusalMessage(Refusal::BadSignature)} << QStringList{started.arg("velho")};
        QTest::newRow("no release row, ATUALIZAR") << 1 << false << "btAtualizar" << Fault::None << true
                                                    << QStringList{"notice:" + parameterErrorMessage()} << QStringList{started.arg("velho")};
        QTest::newRow("no release row, FECHAR") << 1 << false << "btFechar" << Fault::None << true
                                                 << QStringList{"notice:" + parameterErrorMessage()} << QStringList();
    }

    void launcherWindow()
    {
        QFETCH(int, deskAgeDays);
        QFETCH(bool, withNote);
        QFETCH(QString, button);
        QFETCH(Fault, fault);
        QFETCH(bool, windowShown);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, starts);

        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        const DatabaseSettings db = sqliteWithRelease(folder, names.applicationKey, withNote);
        // An age of 0 does not mean the same instant: the desk is then dated 10:30:30, inside the
        // release's minute but after it, which must not lead to a download.
        const QDateTime deskModified = deskAgeDays == 0 ? releaseAt.addSecs(30) : releaseAt.addDays(-deskAgeDays);
        installDesk(names.deskPath, "velho", deskModified);
        publish(names, deskScript("novo"), fault);

        TfrmPrincipal window(settingsFor("plain", db), names);
        // Connected before start(), because with a current desk the window finishes inside that
        // call and the signal would be missed.
        QSignalSpy finished(&window, &TfrmPrincipal::finished);
        window.start();
        QCOMPARE(window.isVisible(), windowShown);
        const auto *text = window.findChild<QPlainTextEdit *>("mmAtualizacao");
        QVERIFY(text);
        // The empty first line and the single break between the note's two lines come from
        // releaseText. Without a shown window, or without a release, the field must stay empty.
        if (windowShown && withNote)
            QCOMPARE(text->toPlainText(), QStringLiteral("\nSISTEMA: %1\n\nData: 15/03/2024 10:30:00\n\nCorreção da impressão.\nNovo relatório.")
                                              .arg(names.applicationKey));
        else
            QCOMPARE(text->toPlainText(), QString());
        if (!button.isEmpty()) {
            // A window waiting for a button must not have finished by itself.
            QCOMPARE(finished.count(), 0);
            window.findChild<QPushButton *>(button)->click();
        }
        // Checked directly after the click, without waiting: the download window runs its own
        // event loop, so the click returns only when the update is over.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!window.isVisible());

        QStringList shown;
        for (const auto &box : prompts->shown)
            shown << box.kind + ":" + box.text;
        QCOMPARE(shown, boxes);
        // A second start, or one after FECHAR, would be on its way once the
        // window's pending events are handled: every desk started has ended
        // when no process runs it any more.
        QCoreApplication::processEvents();
        // Retries until no such process is left. Without it the comparison below could read
        // started.txt before a desk has written its line, or miss a second start.
        QTRY_VERIFY(!running(names.deskPath));
        QCOMPARE(startsRecorded(folder), starts);
        // The desk's date may move only if the new version was put in place. With no start
        // recorded, value(0) is an empty text, so the right side is false and the date must be as
        // it was.
        QCOMPARE(QFileInfo(names.deskPath).lastModified() > deskModified, starts.value(0).startsWith("novo"));
    }

    // Both windows show an empty title bar: Qt would put the application's
    // name into the frame of a window whose title is empty, so the title is
    // blank but not empty.
    void windowsShowNoTitle()
    {
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        const DatabaseSettings db = sqliteWithRelease(folder, names.applicationKey);
        TfrmPrincipal window(settingsFor("plain", db), names);
        TfrmCopia copia(UpdateJob{settingsFor("plain", db), names, releaseAt});
        // The casts bring the two window types to one, which the list needs to be deduced.
        for (const QWidget *w : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&copia)}) {
            QVERIFY2(w->windowTitle().trimmed().isEmpty(), qPrintable(w->windowTitle()));
            QVERIFY(!w->windowTitle().isEmpty());
        }
    }

    // A release note holding markup is shown as written, and every label of
    // both windows shows plain text, so no server text formats itself; every
    // button answers an accelerator of its own.
    void outsideTextShownAsWritten_data()
    {
        QTest::addColumn<bool>("downloadWindow");
        QTest::newRow("update window") << false;
        QTest::newRow("download window") << true;
    }
    void outsideTextShownAsWritten()
    {
        QFETCH(bool, downloadWindow);
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        const DatabaseSettings db = sqliteWithRelease(folder, names.applicationKey);
        const QString note = "<b>NOVO</b> <a href=\"x\">clique aqui</a>";
        {
            // The inner block ends this connection's life before the window reads the same
            // database file.
            Connection c(db, "tst-note");
            exec(c.name(), "UPDATE GER_ATUALIZACOES SET TEXTO_ATUALIZACAO = ?", {note});
        }
        installDesk(names.deskPath, "velho", releaseAt.addDays(-1));
        // Held by the common base class, so that the label and accelerator checks at the end serve
        // both windows.
        std::unique_ptr<QWidget> w;
        if (downloadWindow) {
            w = std::make_unique<TfrmCopia>(UpdateJob{settingsFor("plain", db), names, releaseAt});
        } else {
            w = std::make_unique<TfrmPrincipal>(settingsFor("plain", db), names);
            // The note must come back character for character, tags included. Had the field taken
            // them as markup, they would be missing from its plain text.
            QVERIFY(w->findChild<QPlainTextEdit *>("mmAtualizacao")->toPlainText().endsWith("\n" + note));
        }
        const QStringList notPlain = labelsNotPlain(w.get());
        QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join(", ")));
        const QStringList faults = acceleratorFaults(w.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void downloadWindowStaysLiveAndCountsBytes()
    {
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        // The filler is again a comment to the shell. At 32 KiB a second, 80 KiB take 2.5 seconds,
        // time enough to watch the count grow.
        const QByteArray executable = deskScript("lento") + QByteArray(80 * 1024, '#');  // over two seconds
        publish(names, executable);

        TfrmCopia copia(UpdateJob{settingsFor("slow"), names, releaseAt});
        // The window writes its numbers the Brazilian way, 81920 as 81.920, so the test must both
        // format and read them with that locale.
        const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
        const qint64 total = executable.size();
        const QString lastText = ptBr.toString(total) + " de " + ptBr.toString(total) + " bytes recebidos";
        int ticks = 0;
        QStringList partCounts;  // texts showing some but not all of the bytes
        QTimer watch;
        watch.setInterval(50);
        // Runs inside the event loop of copia.exec(), and so only while the user-interface thread
        // is free. That makes the ticks themselves the proof that the transfer does not hold up
        // the window.
        connect(&watch, &QTimer::timeout, this, [&] {
            ++ticks;
            const QString text = copia.findChild<QLabel *>("lbRecebidos")->text();
            // The first word of the label is the number received so far. A text without a number
            // reads as 0 and is not counted as progress.
            const qint64 shown = ptBr.toLongLong(text.section(' ', 0, 0));
            if (copia.isTransferring() && shown > 0 && shown < total && !partCounts.contains(text))
                partCounts << text;
        });
        watch.start();
        // Returns only when the window has closed, so the timer above is the test's sole view of
        // the transfer under way.
        copia.exec();

        QVERIFY2(copia.outcome().installed, qPrintable(copia.outcome().error));
        // In 2.5 seconds a free thread gets about 50 ticks of 50 ms. Asking for 20 tolerates a
        // slow machine, yet a blocked thread would stay far below it.
        QVERIFY2(ticks >= 20, "the user-interface thread was blocked during the transfer");
        QVERIFY2(!partCounts.isEmpty(), "no count of the bytes received was shown during the transfer");
        QVERIFY2(partCounts.first().endsWith(" de " + ptBr.toString(total) + " bytes recebidos"), qPrintable(partCounts.first()));
        // After the end the label must show the full count, even if the last bytes came between
        // two updates of the text.
        QCOMPARE(copia.findChild<QLabel *>("lbRecebidos")->text(), lastText);
        QVERIFY(prompts->shown.isEmpty());
    }

    // ------------------------------------------------------------ deadlines and cancel

    void fileDeadline_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("minRate");
        QTest::addColumn<int>("maxTime");
        QTest::addColumn<int>("seconds");
        // The expected seconds are the timeout plus the bytes divided by the minimum rate, rounded
        // up, and at most the upper bound. So 64 KiB at 4096 a second give 30 + 16 = 46, and 4097
        // bytes give 30 + 2 = 32.
        QTest::newRow("empty file: the replies only") << qint64(0) << 30 << 4096 << 1800 << 30;
        QTest::newRow("a signature") << qint64(100) << 30 << 4096 << 1800 << 31;
        QTest::newRow("the small-file limit") << qint64(64 * 1024) << 30 << 4096 << 1800 << 46;
        QTest::newRow("a part of a second rounds up") << qint64(4097) << 30 << 4096 << 1800 << 32;
        // 10000000 / 4096 rounds up to 2442 seconds; with the 30 for the replies that is 2472,
        // which the bound cuts to 1800.
        QTest::newRow("a large desk meets the upper bound") << qint64(10000000) << 30 << 4096 << 1800 << 1800;
        // The bound also wins over the time for the replies: 30 + 1 becomes 20.
        QTest::newRow("upper bound below the replies' time") << qint64(10) << 30 << 4096 << 20 << 20;
    }

    void fileDeadline()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, timeout);
        QFETCH(int, minRate);
        QFETCH(int, maxTime);
        QFETCH(int, seconds);
        FtpSettings s;
        s.timeoutSeconds = timeout;
        s.minRate = minRate;
        s.maxFileSeconds = maxTime;
        QCOMPARE(fileDeadlineSeconds(bytes, s), seconds);
    }

    void downloadEndsAtTheDeadline_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("deskBytes");
        // This column decides which file the error has to name and whether bytes of the desk were
        // counted.
        QTest::addColumn<bool>("deskPhase");  // the deadline strikes the desk, not the manifest
        // 2 bytes a second: the manifest would take minutes, the upper bound stops it.
        QTest::newRow("manifest from a trickling server") << "trickle" << 1000 << false;
        // 32 KiB a second: the manifest comes at once, the desk would take a minute.
        QTest::newRow("desk from a slow server") << "slow" << 2 * 1024 * 1024 << true;
    }

    void downloadEndsAtTheDeadline()
    {
        QFETCH(QString, server);
        QFETCH(int, deskBytes);
        QFETCH(bool, deskPhase);
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        installDesk(names.deskPath, "velho", releaseAt.addDays(-1));
        const QByteArray oldDesk = readAll(names.deskPath);
        publish(names, deskScript("novo") + QByteArray(deskBytes, '#'));

        // Two seconds for any file: one for the replies and at most one for the
        // bytes at the minimum rate.
        Settings settings = settingsFor(server);
        settings.ftp.timeoutSeconds = 1;
        // The desk is a little over 2 MiB, so at 1 MiB a second it would be granted 1 + 3 = 4
        // seconds. The upper bound of 2 cuts that down, and 2 is the number the error message must
        // give.
        settings.ftp.minRate = 1 << 20;
        settings.ftp.maxFileSeconds = 2;
        UpdateProgress progress;
        QElapsedTimer clock;
        clock.start();
        const UpdateOutcome outcome = installRelease({settings, names, releaseAt}, &progress);

        // Manifest, signature and desk have a deadline each, so three times 2 seconds is the
        // longest regular course; the rest is room for a busy machine.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!outcome.installed);
        // Running out of time is not a cancel: a cancel passes without a message, whereas this
        // error has to be reported.
        QVERIFY(!outcome.cancelled);
        const QString file = deskPhase ? names.remoteFile : names.manifestRemoteFile();
        QVERIFY2(outcome.error.startsWith("Erro ao copiar o arquivo " + file + " "), qPrintable(outcome.error));
        QVERIFY2(outcome.error.endsWith("o servidor não o enviou em 2 segundos"), qPrintable(outcome.error));
        // Bytes of the manifest do not count as received, so a count above zero shows that the
        // deadline struck while the desk was arriving.
        QCOMPARE(progress.received.load() > 0, deskPhase);
        QCOMPARE(readAll(names.deskPath), oldDesk);
        // The part that had arrived must be gone, leaving the old desk alone in its folder.
        QCOMPARE(entries(folder), QStringList{names.deskFileName});
    }

    void downloadWindowCancels_data()
    {
        QTest::addColumn<QString>("how");     // button, esc, close
        QTest::addColumn<bool>("deskPhase");  // cancelled while the desk arrives, not the manifest
        // Three ways of leaving the window, tried in both phases: they must all end in the same
        // cancelled outcome.
        for (const char *how : {"button", "esc", "close"}) {
            QTest::newRow(QByteArray(how) + ", manifest trickling") << QString(how) << false;
            QTest::newRow(QByteArray(how) + ", desk arriving") << QString(how) << true;
        }
    }

    void downloadWindowCancels()
    {
        QFETCH(QString, how);
        QFETCH(bool, deskPhase);
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        installDesk(names.deskPath, "velho", releaseAt.addDays(-1));
        const QByteArray oldDesk = readAll(names.deskPath);
        // On the slow server 2 MiB take a minute; on the trickling one the
        // manifest alone takes minutes.
        publish(names, deskScript("novo") + QByteArray(2 * 1024 * 1024, '#'));

        TfrmCopia copia(UpdateJob{settingsFor(deskPhase ? "slow" : "trickle"), names, releaseAt});
        auto *cancel = copia.findChild<QPushButton *>("btCancelar");
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QString("&Cancelar"));
        const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
        // The first clock says how long the transfer has run; the second starts with the cancel.
        // As a timer not yet started is invalid, the second also serves as the mark that the
        // cancel was sent.
        QElapsedTimer running, sinceCancel;
        running.start();
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&] {
            // Cancels once only, and not before the transfer runs.
            if (sinceCancel.isValid() || !copia.isTransferring())
                return;
            const qint64 received = ptBr.toLongLong(copia.findChild<QLabel *>("lbRecebidos")->text().section(' ', 0, 0));
            // In the desk phase the first counted byte shows that the desk is arriving. The
            // manifest's bytes are not counted, so in the other phase half a second of running
            // time has to do instead.
            if (deskPhase ? received == 0 : running.elapsed() < 500)
                return;
            // Started before the action, so that time spent inside the click, key or close is
            // measured too.
            sinceCancel.start();
            if (how == "button")
                cancel->click();
            else if (how == "esc")
                QTest::keyClick(&copia, Qt::Key_Escape);
            else
                copia.close();
        });
        watch.start();
        copia.exec();

        // Without this, a transfer that ended by itself before the cancel was sent would go
        // unnoticed.
        QVERIFY(sinceCancel.isValid());
        // Left to itself the transfer would go on for a minute or more, so closing within 2
        // seconds shows that the cancel interrupts the wait instead of following it.
        QVERIFY2(sinceCancel.elapsed() < 2000, qPrintable(QString::number(sinceCancel.elapsed())));
        QVERIFY(!copia.outcome().installed);
        QVERIFY(copia.outcome().cancelled);
        QVERIFY(prompts->shown.isEmpty());  // the user who cancelled is not told so
        QCOMPARE(readAll(names.deskPath), oldDesk);
        QCOMPARE(entries(folder), QStringList{names.deskFileName});
    }

    void cancelledDownloadStartsTheOldDesk()
    {
        const QString folder = newFolder();
        const DerivedNames names = deriveNames(QDir(folder).filePath(uniqueBaseName()));
        const DatabaseSettings db = sqliteWithRelease(folder, names.applicationKey);
        installDesk(names.deskPath, "velho", releaseAt.addDays(-1));
        const QByteArray oldDesk = readAll(names.deskPath);
        publish(names, deskScript("novo"));

        // On the trickling server the manifest is still on its way when the cancel comes after
        // half a second, so nothing can have been installed.
        TfrmPrincipal window(settingsFor("trickle", db), names);
        QSignalSpy finished(&window, &TfrmPrincipal::finished);
        window.start();
        // The download window is modal over the hand-over: cancel it from outside.
        QTimer::singleShot(500, this, [] {
            // The test holds no pointer to the download window, which the launcher window makes
            // for itself, so it is looked for by type among the top-level windows.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *copia = qobject_cast<TfrmCopia *>(w))
                    copia->findChild<QPushButton *>("btCancelar")->click();
        });
        // This click does not return until the download window has closed; the timer set above
        // fires within that window's event loop. Set after this line, it would never come in time.
        window.findChild<QPushButton *>("btAtualizar")->click();

        QCOMPARE(finished.count(), 1);
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(readAll(names.deskPath), oldDesk);
        // The desk is a process of its own and writes its line when it gets to run, so the
        // comparison is repeated for a while.
        QTRY_COMPARE(startsRecorded(folder), QStringList{"velho 1 " + marker});
    }

    // ------------------------------------------------------------ the real programs

    void launcherProgramStartsTheCurrentDeskWithTheMarker()
    {
        const QString folder = newFolder();
        // Copied into the case's folder because the names are derived from the launcher's path:
        // here pardelo.mdl.exe beside it, and PARDELO.EXE as the key in the database.
        const QString launcher = QDir(folder).filePath("pardelo");
        QVERIFY(QFile::copy(QStringLiteral(VELLACOR_BIN_DIR) + "/pardelo", launcher));
        const DerivedNames names = deriveNames(launcher);
        const DatabaseSettings db = sqliteWithRelease(folder, names.applicationKey);
        // Two days newer than the release, so the program has nothing to ask and ends by itself;
        // an older desk would open a window that nobody answers.
        installDesk(names.deskPath, "atual", releaseAt.addDays(2));
        // No FTP server and no publisher key are given: with a current desk the start has to work
        // without them.
        writeFile(QDir(folder).filePath("vellacor.ini"),
                  QStringLiteral("[database]\ndriver=sqlite\nname=dados.db\n[launch]\nmarker=%1\n").arg(marker).toUtf8());

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taken out so that a value from the tester's own environment cannot lead the program away
        // from the file written above.
        env.remove("VELLACOR_CONFIG");
        env.remove("XDG_RUNTIME_DIR");  // a bare machine: the launcher makes its own, silently
        env.insert("TMPDIR", folder);
        run.setProcessEnvironment(env);
        run.start(launcher, {});
        // Waits for the launcher only; the desk it started may still be running.
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);
        // A warning printed on the way, for example about the runtime folder removed above, fails
        // the test even though the exit code is 0.
        QCOMPARE(run.readAllStandardError(), QByteArray());
        QTRY_COMPARE(startsRecorded(folder), QStringList{"atual 1 " + marker});
    }
};

// Creates the QApplication that the windows in these tests need.
QTEST_MAIN(TstLauncher)
#include "tst_launcher.moc"
