// Qt's own dialogs and menus speak Portuguese once the programs' translations
// are loaded; a start without XDG_RUNTIME_DIR gets a runtime folder that only
// its user can enter.

#include "programsetup.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <sys/stat.h>
#include <unistd.h>
// The same condition as in runtime.cpp, so the folder tests are built only where
// ensurePrivateRuntimeFolder does anything.
#define VELLACOR_XDG_RUNTIME 1
#endif

using namespace vellacor;

namespace {

// A menu text can carry its shortcut after a tab: "&Copiar", tab, "Ctrl+C" gives "&Copiar", and a
// text without a tab comes back whole.
QString withoutShortcut(const QString &text)
{
    return text.section('\t', 0, 0);
}

#ifdef VELLACOR_XDG_RUNTIME
// qgetenv returns a null array for an unset variable; putting that back with qputenv would leave
// the variable set but empty.
void restore(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}
#endif

} // namespace

class TstSetup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the test functions, so the translator is in place when they build
    // their widgets.
    void initTestCase()
    {
        QVERIFY(installQtTranslations(*qApp));
    }

    void fileDialogSpeaksPortuguese()
    {
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        // The labels and buttons read below are child widgets of Qt's own dialog; a native one has
        // none to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const auto label = [&](const char *name) { return dialog.findChild<QLabel *>(name)->text(); };
        QCOMPARE(label("lookInLabel"), QString("Procurar em:"));
        QCOMPARE(label("fileNameLabel"), QString("&Nome do arquivo:"));
        QCOMPARE(label("fileTypeLabel"), QString("Arquivos do tipo:"));
        QStringList buttons;
        for (const QPushButton *b : dialog.findChildren<QPushButton *>())
            buttons << b->text();
        QVERIFY2(buttons.contains("&Salvar") && buttons.contains("Cancelar"), qPrintable(buttons.join(", ")));
        // The question before a file is overwritten.
        QCOMPARE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg("a.pdf"),
                 QString("a.pdf já existe.\nDeseja substituí-la?"));
    }

    void textBoxMenuSpeaksPortuguese()
    {
        QLineEdit box;
        // The caller owns the menu that createStandardContextMenu returns.
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList texts;
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << withoutShortcut(a->text());
        QCOMPARE(texts, (QStringList{"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar", "Excluir", "Selecionar tudo"}));
    }

#ifdef VELLACOR_XDG_RUNTIME
    void privateRuntimeFolderWhereNoneIsGiven_data()
    {
        QTest::addColumn<QString>("found");  // what already stands at the folder's name
        QTest::newRow("nothing") << "";
        QTest::newRow("own folder open to others") << "open folder";
        QTest::newRow("a file") << "file";
    }
    void privateRuntimeFolderWhereNoneIsGiven()
    {
        QFETCH(QString, found);
        QTemporaryDir temporary;
        // Both are read before either is changed, so that the environment can be put back for the
        // tests that follow.
        const QByteArray savedTmp = qgetenv("TMPDIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString usual = temporary.filePath("vellacor-runtime-" + QString::number(getuid()));
        if (found == "open folder") {
            QVERIFY(QDir().mkdir(usual));
            // An explicit chmod, because the umask can narrow the mode that mkdir gives.
            QVERIFY(chmod(QFile::encodeName(usual).constData(), 0755) == 0);
        } else if (found == "file") {
            QFile f(usual);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        ensurePrivateRuntimeFolder();
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // Set before QStandardPaths is asked, since that is the call that warns about an
        // unsuitable runtime folder.
        QTest::failOnWarning(QRegularExpression("runtime"));
        const QString used = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        // Put back ahead of the checks below, because a failing QCOMPARE or QVERIFY returns from
        // the function at once.
        restore("TMPDIR", savedTmp);
        restore("XDG_RUNTIME_DIR", savedRuntime);

        QCOMPARE(used, folder);
        // For user 1000 the usual name ends in "-1000". It is used when the name is free or when
        // the user's own folder can be narrowed from 0755 to 0700; a file of that name forces a
        // fresh mkdtemp name.
        QCOMPARE(folder == usual, found != "file");
        QVERIFY(folder.startsWith(temporary.path() + "/vellacor-runtime-"));
        struct stat info {};
        QVERIFY(lstat(QFile::encodeName(folder).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, getuid());
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    void givenRuntimeFolderIsKept()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // The path need not exist: a non-empty value makes the function return before it touches
        // the disk.
        qputenv("XDG_RUNTIME_DIR", "/run/user/4321");
        ensurePrivateRuntimeFolder();
        QCOMPARE(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/4321"));
        restore("XDG_RUNTIME_DIR", saved);
    }
#endif
};

QTEST_MAIN(TstSetup)
#include "tst_setup.moc"
