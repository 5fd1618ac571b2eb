// The Debian package as CPack makes it from this build, unpacked in a
// scratch root: the programs and their links, the desktop entry, the
// settings as configuration files, and the service's unit as systemd reads it.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

namespace {

struct Run {
    int exitCode = -1;
    QString output;  // standard output and error
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

QString linkText(const QString &link)
{
    std::error_code error;
    return QString::fromStdString(std::filesystem::read_symlink(link.toStdString(), error).string());
}

const QStringList Programs{"pardelo", "vellacor-cli", "vellacor-admin", "vellacor-passwd", "pardelo-release",
                           "vellacor-verifica"};

} // namespace

class TstPackage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString deb;
    QString root;

    QString inRoot(const QString &path) const { return root + path; }

private slots:
    void initTestCase()
    {
        const Run cpack = run(VELLACOR_CPACK, {"-G", "DEB", "--config", VELLACOR_CPACK_CONFIG, "-B", dir.filePath("out")});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QFileInfoList debs = QDir(dir.filePath("out")).entryInfoList({"*.deb"});
        QCOMPARE(debs.size(), 1);
        deb = debs.first().filePath();
        root = dir.filePath("root");
        QCOMPARE(run("dpkg-deb", {"-x", deb, root}).exitCode, 0);
    }

    // The programs in one folder, the desk under the launcher's name for it,
    // the settings beside them through a link, and /usr/bin links that lead
    // there inside the package.
    void holdsTheProgramsAndTheirLinks()
    {
        for (const QString &program : Programs + QStringList{"pardelo.mdl.exe"}) {
            const QFileInfo file(inRoot("/usr/lib/vellacor/" + program));
            QVERIFY2(file.isFile() && file.isExecutable(), qPrintable(program));
        }
        for (const QString &program : Programs) {
            const QFileInfo link(inRoot("/usr/bin/" + program));
            QVERIFY2(link.isSymLink(), qPrintable(program));
            const QFileInfo target(QDir(link.path()).filePath(linkText(link.filePath())));
            QCOMPARE(QDir::cleanPath(target.filePath()), inRoot("/usr/lib/vellacor/" + program));
        }
        QCOMPARE(linkText(inRoot("/usr/lib/vellacor/vellacor.ini")), QStringLiteral("/etc/vellacor/vellacor.ini"));
        QVERIFY(QFileInfo(inRoot("/etc/vellacor/vellacor.ini")).isFile());
    }

    void settingsAreConfigurationFiles()
    {
        QTemporaryDir control;
        QCOMPARE(run("dpkg-deb", {"-e", deb, control.path()}).exitCode, 0);
        QFile conffiles(control.filePath("conffiles"));
        QVERIFY(conffiles.open(QIODevice::ReadOnly));
        const QStringList listed = QString::fromUtf8(conffiles.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(listed, (QStringList{"/etc/vellacor/vellacor.ini", "/etc/vellacor/verifica.ini"}));
        for (const QString &path : listed)
            QVERIFY2(QFileInfo(inRoot(path)).isFile(), qPrintable(path));
    }

    // The Qt plugins are loaded by name, so no library link brings them in.
    void dependsOnWhatTheProgramsLoad()
    {
        const QString depends = run("dpkg-deb", {"-f", deb, "Depends"}).output;
        for (const char *package : {"libqt6sql6-psql", "libqt6sql6-sqlite", "qt6-qpa-plugins", "libmicrohttpd12", "libpq5"})
            QVERIFY2(depends.contains(QLatin1String(package)), package);
    }

    void desktopEntryStartsTheLauncher()
    {
        const QString entry = inRoot("/usr/share/applications/pardelo.desktop");
        const Run validate = run("desktop-file-validate", {entry});
        QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), qPrintable(validate.output));
        QSettings desktop(entry, QSettings::IniFormat);
        QCOMPARE(desktop.value("Desktop Entry/Exec").toString(), QStringLiteral("pardelo"));
        QCOMPARE(desktop.value("Desktop Entry/Icon").toString(), QStringLiteral("pardelo"));
        QVERIFY(QFileInfo(inRoot("/usr/share/icons/hicolor/scalable/apps/pardelo.svg")).isFile());
    }

    // The user's guide is installed with its pictures beside it, as its
    // links (img/NAME.png) expect.
    void guideComesWithItsPictures()
    {
        QVERIFY(QFileInfo(inRoot("/usr/share/doc/vellacor/guia.md")).isFile());
        const QStringList pictures = QDir(VELLACOR_GUIDE_PICTURES).entryList({"*.png"}, QDir::Files);
        QVERIFY(!pictures.isEmpty());
        for (const QString &picture : pictures)
            QVERIFY2(QFileInfo(inRoot("/usr/share/doc/vellacor/img/" + picture)).isFile(), qPrintable(picture));
    }

    // systemd reads the unit without a complaint (over the host's own units,
    // which the scratch root lacks), finds it well confined, and the account
    // it runs under is one the package declares.
    void serviceUnitPassesSystemd()
    {
        const QString unit = QStringLiteral("/lib/systemd/system/vellacor-verifica.service");
        QVERIFY(QFileInfo(inRoot(unit)).isFile());
        QCOMPARE(run("cp", {"-an", "/lib/systemd/system/.", inRoot("/lib/systemd/system/")}).exitCode, 0);
        const Run verify = run("systemd-analyze", {"verify", "--man=no", "--root=" + root, unit});
        QVERIFY2(verify.exitCode == 0 && verify.output.trimmed().isEmpty(), qPrintable(verify.output));

        const Run security = run("systemd-analyze", {"security", "--offline=yes", "--root=" + root, unit});
        const auto level = QRegularExpression(R"(Overall exposure level for \S+: ([0-9.]+))").match(security.output);
        QVERIFY2(level.hasMatch(), qPrintable(security.output));
        QVERIFY2(level.captured(1).toDouble() < 2.0, qPrintable(level.captured(0)));

        QSettings service(inRoot(unit), QSettings::IniFormat);
        QCOMPARE(service.value("Service/User").toString(), QStringLiteral("vellacor-verifica"));
        QCOMPARE(service.value("Service/Restart").toString(), QStringLiteral("on-failure"));
        QCOMPARE(service.value("Service/Environment").toString(), QStringLiteral("VELLACOR_CONFIG=/etc/vellacor/verifica.ini"));
        QFile sysusers(inRoot("/usr/lib/sysusers.d/vellacor-verifica.conf"));
        QVERIFY(sysusers.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(sysusers.readAll()).contains(QRegularExpression("^u vellacor-verifica ", QRegularExpression::MultilineOption)));
    }

    // The packaged (stripped) service starts and answers, here with a
    // database that is not there yet.
    void packagedServiceRuns()
    {
        const QString ini = dir.filePath("verifica.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[database]\ndriver=sqlite\nname=%1\n[verifier]\nlisten=127.0.0.1\nport=0\n")
                    .arg(dir.filePath("ausente.db"))
                    .toUtf8());
        f.close();
        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", ini);
        service.setProcessEnvironment(env);
        service.start(inRoot("/usr/lib/vellacor/vellacor-verifica"), {});
        QVERIFY(service.waitForReadyRead(10000));
        QVERIFY(service.readLine().startsWith("Verificação em http://127.0.0.1:"));
        service.terminate();
        QVERIFY(service.waitForFinished(5000));
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstPackage)
#include "tst_package.moc"
