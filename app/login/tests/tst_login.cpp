// The login without a directory server: bind names, the local password file,
// the checks of "OK" against a demo database, and the window's keys.

#include "connection.h"
#include "localdirectory.h"
#include "logincontroller.h"
#include "scriptedprompter.h"
#include "settings.h"
#include "testdb.h"
#include "tfrmsenha.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using namespace vellacor;

namespace {

// Exercises the login at three levels: the password file and its command line tool, the
// controller, and the window. initTestCase writes one password file in which all users share the
// same password, and init gives every test row a fresh demo database and a new ScriptedPrompter,
// so a test may drop tables or close the connection without harming the next. Controller tests
// look at the returned Result, window tests at what the prompter recorded. Both are turned into
// the same "kind|title|text" form, so expected boxes are written alike.
const QString right = QStringLiteral("certa-Senha 1");
const QString wrong = QStringLiteral("errada");
// Known to the directory file but not to the user table.
const QString outsider = QStringLiteral("9999");
// Thirty digits, more than a 64-bit integer can hold (19 digits at most), so a conversion to a
// number on the way to the table would overflow.
const QString tooLong = QStringLiteral("123456789012345678901234567890");

// Turns results into names so that a failed comparison prints words instead of numbers. A new
// enumerator needs a case here, or it reads as an empty string.
QString attemptName(LoginController::Attempt a)
{
    switch (a) {
    case LoginController::Attempt::Succeeded: return "Succeeded";
    case LoginController::Attempt::NoMachineName: return "NoMachineName";
    case LoginController::Attempt::NoMatricula: return "NoMatricula";
    case LoginController::Attempt::NoSenha: return "NoSenha";
    case LoginController::Attempt::Refused: return "Refused";
    case LoginController::Attempt::Failed: return "Failed";
    case LoginController::Attempt::NotAuthorized: return "NotAuthorized";
    case LoginController::Attempt::Inactive: return "Inactive";
    }
    return {};
}

// "kind|title|text" of every box shown, in order.
QStringList boxes(const ScriptedPrompter *p)
{
    QStringList out;
    for (const ScriptedPrompter::Shown &s : p->shown)
        out << s.kind + u'|' + s.title + u'|' + s.text;
    // The order of the boxes is kept, so a comparison also catches boxes that come in the wrong
    // sequence.
    return out;
}

QString titled(const QString &text) { return "titled|Atenção|" + text; }
// A notice has no title, which leaves two bars in a row: "notice||Login inválido!".
QString notice(const QString &text) { return "notice||" + text; }

// The box an attempt's result asks for, as "kind|title|text"; empty for none.
QString box(const LoginController::Result &r)
{
    using Box = LoginController::Result::Box;
    // Mirrors how the window presents a result: Attention becomes a titled box, Plain a notice.
    // None falls through to the empty string, which attempts() leaves out of its list.
    switch (r.box) {
    case Box::None: break;
    case Box::Attention: return titled(r.message);
    case Box::Plain: return notice(r.message);
    case Box::Error: return "error||" + r.message;
    }
    return {};
}

// A fixed name keeps the results independent of the machine that runs the tests; windowLayout
// expects it in the window's label.
QString fixedMachine() { return QStringLiteral("estacao-07"); }

} // namespace

class TstLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bindName_data();
    void bindName();

    void localDirectory_data();
    void localDirectory();
    void setPasswordReplacesOnlyThatUser();
    void setPasswordKeepsFilePrivate();
    void setPasswordRefusesUnusableInput_data();
    void setPasswordRefusesUnusableInput();

    void passwordTool_data();
    void passwordTool();

    void attempts_data();
    void attempts();
    void noMachineNameEndsTheLogin();
    void directoryIsAskedBeforeTheTable_data();
    void directoryIsAskedBeforeTheTable();
    void directoryFailureShowsItsText();
    void closedConnectionIsReopened();

    void windowLayout();
    void registrationBoxKeepsOnlyDigits_data();
    void registrationBoxKeepsOnlyDigits();
    void enterAndEscInTheBoxes_data();
    void enterAndEscInTheBoxes();
    void runHandsOverTheLoginValues_data();
    void runHandsOverTheLoginValues();

private:
    // Each caller gets its own object, but all of them read the one file written by initTestCase.
    std::unique_ptr<Directory> directory() const { return std::make_unique<LocalDirectory>(m_passwords); }
    std::unique_ptr<LoginController> controller() const
    {
        // The controller is given the connection's name and not the Connection itself, so
        // m_connection must stay alive as long as the controller is used.
        return std::make_unique<LoginController>(m_connection->name(), directory(), fixedMachine);
    }

    // Declared before m_connection, so it is destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir m_dir;
    QString m_passwords;
    std::unique_ptr<Connection> m_connection;
    // Points to the prompter of the current row only; init replaces it before each one.
    ScriptedPrompter *m_prompter = nullptr;
};

void TstLogin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_passwords = m_dir.filePath("senhas");
    QString error;
    // The outsider and the overlong number get a valid password too. That lets them pass the
    // directory, so the user table is what turns them away.
    for (const QString &user : {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"), outsider, tooLong})
        QVERIFY2(LocalDirectory::setPassword(m_passwords, user, right, &error), qPrintable(error));
}

void TstLogin::init()
{
    // A fresh demo database per test: some tests drop a table or close the connection.
    m_connection.reset();
    // The reset above is not redundant: make_unique runs before the assignment, so without it the
    // old connection would still be open while its database is being replaced.
    m_connection = std::make_unique<Connection>(
        testing::freshDatabase(Dialect::Sqlite, m_dir, true), QStringLiteral("TFrmSenha"));
    m_prompter = ScriptedPrompter::installNew();
}

void TstLogin::bindName_data()
{
    QTest::addColumn<QString>("bindTemplate");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");  // "<none>": no safe bind name

    const QString dn = QStringLiteral("uid={user},ou=people,dc=x");
    QTest::newRow("dn plain") << dn << "1001" << "uid=1001,ou=people,dc=x";
    QTest::newRow("dn lower-cased") << dn << "JSilva" << "uid=jsilva,ou=people,dc=x";
    // The C++ literal doubles each backslash; the name meant is uid=a\,b\=c, in which comma and
    // equals sign belong to the value.
    QTest::newRow("dn comma and equals") << dn << "a,b=c" << "uid=a\\,b\\=c,ou=people,dc=x";
    QTest::newRow("dn specials") << dn << "a+b\"c\\d<e>f;g" << "uid=a\\+b\\\"c\\\\d\\<e\\>f\\;g,ou=people,dc=x";
    // A hash is special in a DN only at the start and a blank only at either end, so "#x " has
    // both its first and its last character escaped.
    QTest::newRow("dn leading hash, trailing blank") << dn << "#x " << "uid=\\#x\\ ,ou=people,dc=x";
    QTest::newRow("dn leading blank") << dn << " x" << "uid=\\ x,ou=people,dc=x";
    // A bind name is not a search filter, so the star has no special meaning and stays unescaped.
    QTest::newRow("dn star is literal") << dn << "*" << "uid=*,ou=people,dc=x";
    // The placeholder is replaced in the template only; the same text inside the user's name is
    // not expanded again.
    QTest::newRow("dn placeholder in name") << dn << "{user}" << "uid={user},ou=people,dc=x";

    const QString upn = QStringLiteral("{user}@campus.example");
    // Outside a DN there is no escaping to fall back on. Letters, digits, dot, underscore and
    // hyphen pass, lower-cased, and the rows below expect no name at all for other characters.
    QTest::newRow("upn plain") << upn << "Joao.Silva_2-b" << "joao.silva_2-b@campus.example";
    QTest::newRow("upn comma") << upn << "a,b" << "<none>";
    QTest::newRow("upn at sign") << upn << "a@evil.example" << "<none>";
    QTest::newRow("upn blank") << upn << "a b" << "<none>";
    QTest::newRow("upn star") << upn << "*" << "<none>";
    QTest::newRow("upn non-ascii") << upn << "joão" << "<none>";
    QTest::newRow("upn empty") << upn << "" << "<none>";
    QTest::newRow("domain backslash") << "CAMPUS\\{user}" << "x\\y" << "<none>";
}

void TstLogin::bindName()
{
    QFETCH(QString, bindTemplate);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    // The qualifier is needed because the test method of the same name hides the function.
    const std::optional<QString> name = vellacor::bindName(bindTemplate, user);
    QCOMPARE(name.value_or("<none>"), expected);
}

void TstLogin::localDirectory_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("fileMissing");
    QTest::addColumn<int>("status");

    using S = DirectoryResult::Status;
    QTest::newRow("right password") << "1001" << right << false << int(S::Accepted);
    QTest::newRow("wrong password") << "1001" << wrong << false << int(S::Refused);
    QTest::newRow("password of another case") << "1001" << right.toUpper() << false << int(S::Refused);
    // The first five characters, "certa": a comparison limited to the shorter text would accept
    // them.
    QTest::newRow("password prefix") << "1001" << right.left(5) << false << int(S::Refused);
    QTest::newRow("unknown user") << "4242" << right << false << int(S::Refused);
    // "100" is the beginning of the entry for 1001, so the name has to match as a whole and not
    // just as the start of a line.
    QTest::newRow("user of a line's prefix") << "100" << right << false << int(S::Refused);
    QTest::newRow("empty password") << "1001" << "" << false << int(S::Refused);
    QTest::newRow("empty user") << "" << right << false << int(S::Refused);
    // A missing file is a fault of the installation, not of the user, so it must not read as a
    // wrong password.
    QTest::newRow("file missing") << "1001" << right << true << int(S::Failed);
}

void TstLogin::localDirectory()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, fileMissing);
    QFETCH(int, status);

    const QString file = fileMissing ? m_dir.filePath("nao-existe") : m_passwords;
    const DirectoryResult result = LocalDirectory(file).authenticate(user, password);
    QCOMPARE(int(result.status), status);
    if (fileMissing)
        QVERIFY2(result.message.contains(file), qPrintable(result.message));
    // The empty password is exempt because every message contains the empty string.
    QVERIFY(password.isEmpty() || !result.message.contains(password));
}

void TstLogin::setPasswordReplacesOnlyThatUser()
{
    const QString file = m_dir.filePath("replace");
    QString error;
    QVERIFY(LocalDirectory::setPassword(file, "1001", "primeira", &error));
    QVERIFY(LocalDirectory::setPassword(file, "1002", "outra", &error));
    // The blanks around the name are trimmed, so this replaces the first entry instead of adding a
    // third.
    QVERIFY(LocalDirectory::setPassword(file, " 1001 ", "segunda", &error));

    LocalDirectory dir(file);
    QVERIFY(!dir.authenticate("1001", "primeira").accepted());
    QVERIFY(dir.authenticate("1001", "segunda").accepted());
    QVERIFY(dir.authenticate("1002", "outra").accepted());

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // One line per user: three calls for two users leave two line ends.
    QCOMPARE(content.count('\n'), 2);
    // The password must not be found in the file as typed.
    QVERIFY(!content.contains("segunda"));
}

void TstLogin::setPasswordKeepsFilePrivate()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps the file private by its folder's access rules, not by modes");
#endif
    namespace fs = std::filesystem;
    const auto mode = [](const QString &file) {
        // The mask drops everything but the permission bits, so the result can be compared
        // directly with owner read and write (0600).
        return fs::status(QFile::encodeName(file).toStdString()).permissions() & fs::perms::mask;
    };
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const QString file = m_dir.filePath("private");
    QString error;
    QVERIFY(LocalDirectory::setPassword(file, "1001", "x1", &error));
    QCOMPARE(mode(file), ownerOnly);

    // A file someone made readable by all is made private again.
    fs::permissions(QFile::encodeName(file).toStdString(), fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    // Setting the same user's password again goes through the path that rewrites an existing file,
    // which must not carry over its wider mode.
    QVERIFY(LocalDirectory::setPassword(file, "1001", "x2", &error));
    QCOMPARE(mode(file), ownerOnly);
}

void TstLogin::setPasswordRefusesUnusableInput_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("colon in name") << "a:b" << "x";
    // Entries are lines, so a line break in the name would spread one user over two of them.
    QTest::newRow("line break in name") << "a\nb" << "x";
    // Two blanks and not an empty string: the name is trimmed first and has to be found empty
    // after that.
    QTest::newRow("empty name") << "  " << "x";
    QTest::newRow("empty password") << "1001" << "";
}

void TstLogin::setPasswordRefusesUnusableInput()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    const QString file = m_dir.filePath("refused");
    QString error;
    QVERIFY(!LocalDirectory::setPassword(file, user, password, &error));
    QVERIFY(!error.isEmpty());
    // The refusal must come before the file is touched. It also lets all rows share one file name,
    // as none of them creates it.
    QVERIFY(!QFile::exists(file));
}

void TstLogin::passwordTool_data()
{
    QTest::addColumn<bool>("fileOption");  // the file named on the command line, or by the settings
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("password");  // the one the file then accepts

    QTest::newRow("file named") << true << QByteArray("s3nha\n") << 0 << "s3nha";
    QTest::newRow("file from the settings") << false << QByteArray("s3nha\r\n") << 0 << "s3nha";
    // There is no line end here, so the line is closed by end of input, and the outer blanks must
    // survive.
    QTest::newRow("blanks are part of it") << true << QByteArray(" a b ") << 0 << " a b ";
    QTest::newRow("no input") << true << QByteArray() << 1 << "";
}

void TstLogin::passwordTool()
{
    QFETCH(bool, fileOption);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, password);

    QTemporaryDir dir;
    const QString file = dir.filePath("senhas");
    // The settings name the file as plain "senhas", yet the test looks for it inside dir. A
    // relative name must therefore not be resolved against the tool's working directory, which is
    // left as it is.
    const QString ini = testing::writeIni(dir, testing::sqliteSettings(dir.filePath("x.db")),
                                          "[directory]\nkind=local\nfile=senhas\n");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in every row, but it decides the file only where --file is absent, since the tool does
    // not load the settings otherwise.
    env.insert("VELLACOR_CONFIG", ini);
    tool.setProcessEnvironment(env);
    QStringList args;
    if (fileOption)
        args << "--file" << file;
    // The input comes through a pipe and not a terminal, so the tool neither prompts nor asks for
    // a repetition.
    tool.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-passwd"), args << "1001");
    QVERIFY(tool.waitForStarted());
    tool.write(input);
    // Closing the channel is what the tool sees as end of input. Without it the rows whose input
    // has no line end would wait until the timeout.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), exitCode);
    // The exit code alone proves little: the file has to accept exactly the expected password or,
    // after a failure, must not exist.
    if (exitCode == 0)
        QVERIFY(LocalDirectory(file).authenticate("1001", password).accepted());
    else
        QVERIFY(!QFile::exists(file));
}

void TstLogin::attempts_data()
{
    // Each attempt is "matricula/password", the password being "right",
    // "wrong" or empty.
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("campus");
    QTest::addColumn<QString>("profile");

    const QString unauthorized = titled(QStringLiteral("Usuário não autorizado a executar esta aplicação!"));
    const QString invalid = notice(QStringLiteral("Login inválido!"));

    QTest::newRow("administrator") << QStringList{"1001/right"} << QStringList{"Succeeded"} << QStringList{} << 1
                                   << "A";
    QTest::newRow("other profile") << QStringList{"1002/right"} << QStringList{"Succeeded"} << QStringList{} << 2
                                   << "U";
    // The first two refusals show the message, the third and fourth return the same result without
    // a box, and the fifth attempt still logs in. Four results of NotAuthorized thus go with two
    // boxes.
    QTest::newRow("unknown: two messages, then silent, login still open")
        << QStringList{"9999/right", "9999/right", "9999/right", "9999/right", "1001/right"}
        << QStringList{"NotAuthorized", "NotAuthorized", "NotAuthorized", "NotAuthorized", "Succeeded"}
        << QStringList{unauthorized, unauthorized} << 1 << "A";
    // The inactive user is named both times (attempts 1 and 3), while the unknown number between
    // them stays silent although it is the first of its kind. The last attempt shows that the
    // login is still open.
    QTest::newRow("inactive names the user and silences later refusals")
        << QStringList{"1003/right", "9999/right", "1003/right", "1002/right"}
        << QStringList{"Inactive", "NotAuthorized", "Inactive", "Succeeded"}
        << QStringList{titled("O usuário Servidor Inativo\r não está ativo!"),
                       titled("O usuário Servidor Inativo\r não está ativo!")}
        << 2 << "U";
    // If the three refused passwords counted, the fourth attempt would already be silent. Its box
    // proves that only look-ups in the table use up the two messages.
    QTest::newRow("refused passwords do not count as look-ups")
        << QStringList{"9999/wrong", "9999/wrong", "9999/wrong", "9999/right"}
        << QStringList{"Refused", "Refused", "Refused", "NotAuthorized"}
        << QStringList{invalid, invalid, invalid, unauthorized} << 0 << "";
    // Expected to end as an ordinary unknown user and not as a database or conversion error.
    QTest::newRow("number beyond any column")
        << QStringList{tooLong + "/right"} << QStringList{"NotAuthorized"} << QStringList{unauthorized} << 0 << "";
    // "/" leaves both parts empty and "/right" only the number; both complain about the number, so
    // it is checked before the password.
    QTest::newRow("registration number asked first")
        << QStringList{"/", "/right", "1001/"} << QStringList{"NoMatricula", "NoMatricula", "NoSenha"}
        << QStringList{titled("A Matrícula não foi Informada!"), titled("A Matrícula não foi Informada!"),
                       titled("A Senha não foi Informada!")}
        << 0 << "";
}

void TstLogin::attempts()
{
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, results);
    QFETCH(QStringList, shown);
    QFETCH(int, campus);
    QFETCH(QString, profile);

    // One controller serves the whole row, because the count of failed look-ups lives in it and
    // decides which boxes appear.
    auto login = controller();
    QStringList got, boxes;
    for (const QString &a : attempts) {
        // Takes everything after the first slash: "1001/" yields an empty kind and with it an
        // empty password.
        const QString kind = a.section('/', 1);
        const QString password = kind == "right" ? right : kind == "wrong" ? wrong : QString();
        const LoginController::Result result = login->attempt(a.section('/', 0, 0), password);
        got << attemptName(result.attempt);
        // Silent attempts add nothing, so this list may be shorter than the list of results.
        if (!box(result).isEmpty())
            boxes << box(result);
    }
    QCOMPARE(got, results);
    QCOMPARE(boxes, shown);
    QVERIFY(m_prompter->shown.isEmpty());  // the window shows them, not the controller
    // Earlier failures must not matter: the state follows the last attempt of the row.
    QCOMPARE(login->succeeded(), results.last() == "Succeeded");
    // The rows that end without a login carry 0 and an empty profile as fillers, which are not
    // compared.
    if (login->succeeded()) {
        QCOMPARE(login->values().campus, campus);
        QCOMPARE(login->values().profile, profile);
    }
}

void TstLogin::noMachineNameEndsTheLogin()
{
    LoginController login(m_connection->name(), directory(), [] { return QString(); });
    // The password is right, so the result can only come from the missing machine name, which has
    // to be checked ahead of success.
    const LoginController::Result result = login.attempt("1001", right);
    QCOMPARE(attemptName(result.attempt), QString("NoMachineName"));
    QCOMPARE(box(result), titled("O sistema não achou o Nome da Máquina.\rA Aplicação será finalizada!"));
    QVERIFY(!login.succeeded());
}

void TstLogin::directoryIsAskedBeforeTheTable_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("databaseError");
    QTest::newRow("wrong password: directory answers alone") << wrong << false;
    QTest::newRow("right password: the table is read") << right << true;
}

void TstLogin::directoryIsAskedBeforeTheTable()
{
    QFETCH(QString, password);
    QFETCH(bool, databaseError);

    // Without the user table, only an attempt that reaches it fails on the database.
    testing::exec(m_connection->name(), "DROP TABLE ENEM_USUARIOS");
    auto login = controller();
    const LoginController::Result result = login->attempt("1001", password);
    // Both rows show the same kind of box, so only the attempt and the text tell a refused
    // password from a database error.
    QCOMPARE(result.box, LoginController::Result::Box::Plain);
    if (databaseError) {
        QCOMPARE(attemptName(result.attempt), QString("Failed"));
        QVERIFY(!result.message.isEmpty());
        QVERIFY(result.message != "Login inválido!");
    } else {
        QCOMPARE(attemptName(result.attempt), QString("Refused"));
        QCOMPARE(result.message, QString("Login inválido!"));
    }
    // Neither a refusal nor a database error is a user missing from the table, so neither may
    // bring the login closer to its silent phase.
    QCOMPARE(login->failedLookups(), 0);
}

void TstLogin::directoryFailureShowsItsText()
{
    const QString missing = m_dir.filePath("sem-arquivo");
    LoginController login(m_connection->name(), std::make_unique<LocalDirectory>(missing), fixedMachine);
    const LoginController::Result result = login.attempt("1001", right);
    QCOMPARE(attemptName(result.attempt), QString("Failed"));
    QCOMPARE(result.box, LoginController::Result::Box::Plain);
    // The text has to name the file, so that whoever installs the program can see what is missing.
    QVERIFY(result.message.contains(missing));
    QVERIFY(!result.message.contains(right));
}

void TstLogin::closedConnectionIsReopened()
{
    auto login = controller();
    // Passing false fetches the connection without opening it. close() leaves it registered under
    // its name, so the attempt finds it there but has to open it again.
    QSqlDatabase::database(m_connection->name(), false).close();
    QCOMPARE(attemptName(login->attempt("1001", right).attempt), QString("Succeeded"));
}

void TstLogin::windowLayout()
{
    TFrmSenha window(directory(), m_connection->name(), nullptr, fixedMachine);
    QCOMPARE(window.windowTitle(), QString("Controle de Acesso de Sistemas"));
    QCOMPARE(window.size(), QSize(393, 237));
    // Equal limits mean the window cannot be resized.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));

    const auto label = [&](const char *name) { return window.findChild<QLabel *>(name); };
    QCOMPARE(label("lblTitulo")->text(), QString("Autenticação de Usuários"));
    QCOMPARE(label("lblTitulo")->font().pixelSize(), 21);
    QCOMPARE(label("lblAviso")->text(), QString("A AUTENTICAÇÃO DEVERÁ SER FEITA COMO NO E-MAIL"));
    QCOMPARE(label("lblMatricula")->text(), QString("Matrícula"));
    QCOMPARE(label("lblSenha")->text(), QString("Senha"));
    QCOMPARE(label("lblMaquinaTitulo")->text(), QString(" Máquina:"));
    QCOMPARE(label("lblMaquina")->text(), fixedMachine());
    // Date and time change from run to run, so only their format is checked: a text that does not
    // fit gives an invalid value.
    QVERIFY(QDate::fromString(label("lblData")->text(), "dd/MM/yyyy").isValid());
    QVERIFY(QTime::fromString(label("lblHora")->text(), "HH:mm:ss").isValid());
    QLineEdit *password = window.findChild<QLineEdit *>("edtSenha");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, "abc");
    QCOMPARE(password->displayText(), QString("***"));  // each character shown as "*"

    const QStringList captions{"&OK", "&Cancelar", "&Alterar Senha"};
    const char *buttons[] = {"btnOK", "btnCancelar", "btnAlterarSenha"};
    // Captions and object names are paired by position, so the two lists must keep the same order.
    for (int i = 0; i < 3; ++i) {
        const QPushButton *b = window.findChild<QPushButton *>(buttons[i]);
        QCOMPARE(b->text(), captions[i]);
        QCOMPARE(b->size(), QSize(113, 31));
    }
}

void TstLogin::registrationBoxKeepsOnlyDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters typed") << "1a2B3-" << "" << "123";
    // The digits are picked out of the text in their order, 1, 0, 0 and 1, and the paste is not
    // rejected as a whole.
    QTest::newRow("text pasted") << "" << " 10x0.1\t" << "1001";
    // The paste lands behind the typed "12", and only its digit is added.
    QTest::newRow("paste into digits") << "12" << "ab3" << "123";
    // An Arabic-Indic three and a full-width two count as digits in Unicode, so a general digit
    // test would keep them. Only 0 to 9 may stay.
    QTest::newRow("other scripts' digits pasted") << "" << "1\u0663\uFF12" << "1";
}

void TstLogin::registrationBoxKeepsOnlyDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    TFrmSenha window(directory(), m_connection->name(), nullptr, fixedMachine);
    window.show();
    QLineEdit *box = window.findChild<QLineEdit *>("edtMatricula");
    QTest::keyClicks(box, typed);
    if (!pasted.isEmpty()) {
        // Pasting does not go through key events, so a filter on typed keys alone would miss it.
        QGuiApplication::clipboard()->setText(pasted);
        box->paste();
    }
    QCOMPARE(box->text(), expected);
}

void TstLogin::enterAndEscInTheBoxes_data()
{
    QTest::addColumn<QString>("matricula");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("keyIn");    // the control that gets the key
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("focusAfter");  // empty: the window closed
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("enter, nothing typed") << "" << "" << "edtMatricula" << int(Qt::Key_Return)
                                          << QStringList{titled("A Matrícula não foi Informada!")} << "edtMatricula"
                                          << false;
    // Uses the keypad's Enter, a different key code from Return, and expects the focus to move to
    // the box that is still empty.
    QTest::newRow("enter without password") << "1001" << "" << "edtMatricula" << int(Qt::Key_Enter)
                                            << QStringList{titled("A Senha não foi Informada!")} << "edtSenha"
                                            << false;
    QTest::newRow("enter, wrong password") << "1001" << wrong << "edtSenha" << int(Qt::Key_Return)
                                           << QStringList{notice("Login inválido!")} << "edtSenha" << false;
    QTest::newRow("enter, right password") << "1001" << right << "edtSenha" << int(Qt::Key_Return) << QStringList{}
                                           << "" << true;
    QTest::newRow("esc in number") << "1001" << right << "edtMatricula" << int(Qt::Key_Escape) << QStringList{}
                                   << "" << false;
    // Both boxes hold valid values, yet Enter must press the focused button and not the default
    // OK.
    QTest::newRow("enter on the focused cancel button") << "1001" << right << "btnCancelar" << int(Qt::Key_Return)
                                                       << QStringList{} << "" << false;
    QTest::newRow("esc in password") << "1001" << right << "edtSenha" << int(Qt::Key_Escape) << QStringList{} << ""
                                     << false;
}

void TstLogin::enterAndEscInTheBoxes()
{
    QFETCH(QString, matricula);
    QFETCH(QString, senha);
    QFETCH(QString, keyIn);
    QFETCH(int, key);
    QFETCH(QStringList, shown);
    QFETCH(QString, focusAfter);
    QFETCH(bool, succeeded);

    TFrmSenha window(directory(), m_connection->name(), nullptr, fixedMachine);
    window.show();
    // Focus is given only within an active window, so without this wait the focus checks below
    // could fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit *number = window.findChild<QLineEdit *>("edtMatricula");
    QLineEdit *password = window.findChild<QLineEdit *>("edtSenha");
    number->setText(matricula);
    password->setText(senha);
    QWidget *target = window.findChild<QWidget *>(keyIn);
    target->setFocus();

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(boxes(m_prompter), shown);
    QCOMPARE(number->text(), matricula);  // the keys type nothing
    QCOMPARE(password->text(), senha);
    QCOMPARE(window.succeeded(), succeeded);
    if (focusAfter.isEmpty()) {
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(succeeded ? QDialog::Accepted : QDialog::Rejected));
        // After closing, OK is off, so a late click or key cannot start another attempt.
        QVERIFY(!window.findChild<QPushButton *>("btnOK")->isEnabled());
    } else {
        QVERIFY(window.isVisible());
        // The focus shows the user which box to correct.
        QCOMPARE(QApplication::focusWidget(), window.findChild<QLineEdit *>(focusAfter));
    }
}

void TstLogin::runHandsOverTheLoginValues_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("ok") << "btnOK" << true;
    QTest::newRow("cancel") << "btnCancelar" << false;
}

void TstLogin::runHandsOverTheLoginValues()
{
    QFETCH(QString, button);
    QFETCH(bool, loggedIn);

    Settings settings;
    // Filled in by hand instead of loaded, so run has to build its directory from these values
    // alone.
    settings.directory.kind = "local";
    settings.directory.file = m_passwords;

    bool sawWindow = false;
    // run blocks in the dialog's own event loop, so the user's part is queued beforehand and takes
    // place once that loop is turning.
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<TFrmSenha *>(QApplication::activeModalWidget());
        if (!window)
            return;
        sawWindow = window->isModal();
        // Both boxes are filled for the cancel row as well, so the button alone decides whether
        // values come back.
        window->findChild<QLineEdit *>("edtMatricula")->setText("1002");
        window->findChild<QLineEdit *>("edtSenha")->setText(right);
        window->findChild<QPushButton *>(button)->click();
        if (window->isVisible())
            window->reject();  // a failed login would otherwise keep the test waiting
    });
    const std::optional<LoginValues> values = TFrmSenha::run(settings, m_connection->name());
    // Without this check a run that never showed its dialog could pass the cancel row.
    QVERIFY(sawWindow);
    QCOMPARE(values.has_value(), loggedIn);
    if (loggedIn) {
        // Campus 2 and profile "U" belong to user 1002, as in the "other profile" row of
        // attempts_data.
        QCOMPARE(values->campus, 2);
        QCOMPARE(values->profile, QString("U"));
    }
}

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
