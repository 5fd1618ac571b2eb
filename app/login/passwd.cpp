// vellacor-passwd: sets a user's password in the local password file, for
// installs that check logins without an LDAP server. The password is read
// from standard input (asked twice, without echo, at a terminal), never from
// the command line, where other users of the machine could see it.

#include "localdirectory.h"
#include "settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

using namespace vellacor;

namespace {

// Stores one user's password in the local password file and tells the outcome through the exit
// code. main settles the file name before it asks for the password, so a configuration that cannot
// be used ends the run before a secret is typed. Lines read by readLine reach readPassword as raw
// bytes, become a QString there as UTF-8 and go on to LocalDirectory::setPassword. Settings
// problems travel as SettingsError up to main, while the other failures come back as empty values
// or a false return.
QTextStream err(stderr);

// One line of standard input without its line end; false at end of input.
bool readLine(std::string *line)
{
    line->clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line->push_back(char(c));
    // Input piped with CRLF line ends leaves a carriage return that would otherwise become part of
    // the password: "s3nha\r\n" gives "s3nha".
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    // A last line without a line end still counts, and so does an empty line that has one. Only
    // end of input with nothing kept is false.
    return c != EOF || !line->empty();
}

// Turns the terminal's echo off while it lives.
#ifdef Q_OS_WIN
class NoEcho {
public:
    NoEcho() : m_console(GetStdHandle(STD_INPUT_HANDLE))
    {
        // The call fails when the handle is not a console; then nothing is changed and the
        // destructor restores nothing.
        m_active = GetConsoleMode(m_console, &m_saved) != 0;
        if (m_active)
            SetConsoleMode(m_console, m_saved & ~DWORD(ENABLE_ECHO_INPUT));
    }
    ~NoEcho()
    {
        if (m_active)
            SetConsoleMode(m_console, m_saved);
    }

private:
    HANDLE m_console;
    DWORD m_saved = 0;
    bool m_active = false;
};

bool atTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}
#else
class NoEcho {
public:
    NoEcho()
    {
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also discards input not read yet, so characters typed ahead of the prompt
            // do not slip into the password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~NoEcho()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }

private:
    termios m_saved{};
    bool m_active = false;
};

bool atTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}
#endif

bool askAtTerminal(const QString &prompt, std::string *answer)
{
    err << prompt << Qt::flush;
    bool ok;
    {
        // The block ends the echo-off state before anything else is printed. The user's Enter was
        // not echoed either, hence the line break written below.
        NoEcho quiet;
        ok = readLine(answer);
    }
    err << "\n" << Qt::flush;
    return ok;
}

// The new password, or nothing when input ended or the two entries differ.
std::optional<QString> readPassword()
{
    std::string first;
    // Piped input is taken as a single line, without prompt or repetition.
    if (!atTerminal())
        return readLine(&first) ? std::optional(QString::fromStdString(first)) : std::nullopt;

    std::string second;
    if (!askAtTerminal(QStringLiteral("Nova senha: "), &first) ||
        !askAtTerminal(QStringLiteral("Repita a senha: "), &second))
        return std::nullopt;
    if (first != second) {
        err << "As senhas não conferem.\n";
        return std::nullopt;
    }
    return QString::fromStdString(first);
}

QString passwordFile(const QCommandLineParser &parser, const QCommandLineOption &fileOption)
{
    // A file named on the command line wins, and the settings are then not loaded at all, so the
    // tool works without a configuration.
    if (parser.isSet(fileOption))
        return parser.value(fileOption);
    const Settings settings = Settings::loadDefault();
    settings.requireDirectory();
    if (settings.directory.kind != QLatin1String("local"))
        throw SettingsError(settings.malformed(QStringLiteral("directory/kind"),
                                               QStringLiteral("vellacor-passwd grava apenas o diretório local")));
    return settings.directory.file;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Grava a senha de um usuário no arquivo de senhas local. A senha é lida da entrada padrão."));
    parser.addHelpOption();
    const QCommandLineOption fileOption(QStringLiteral("file"),
                                        QStringLiteral("arquivo de senhas (padrão: directory/file da configuração)"),
                                        QStringLiteral("arquivo"));
    parser.addOption(fileOption);
    parser.addPositionalArgument(QStringLiteral("matricula"), QStringLiteral("o usuário (a matrícula)"));
    parser.process(app);
    // showHelp ends the process with code 2, so the code below can rely on exactly one positional
    // argument.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    try {
        const QString file = passwordFile(parser, fileOption);
        const std::optional<QString> password = readPassword();
        // An empty line is not this case: it arrives as an empty password, which setPassword
        // refuses with its own text.
        if (!password) {
            err << "Nenhuma senha foi lida.\n";
            return 1;
        }
        QString error;
        if (!LocalDirectory::setPassword(file, parser.positionalArguments().first(), *password, &error)) {
            err << error << "\n";
            return 1;
        }
    } catch (const SettingsError &e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
