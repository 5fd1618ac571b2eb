/*
 * Picks one of five command functions by the first argument and hands it the whole list, name
 * included, with both streams. A command fails either by returning its own code or by throwing
 * Error, which runCommand() prints to the error stream and turns into Stopped. Nothing is parsed
 * here beyond that first argument, so each command checks its own options.
 */
#include "commands.h"

#include "error.h"
#include "options.h"

namespace vellacor::cli {

namespace {

int usage(QTextStream &stream)
{
    stream << "uso: vellacor-cli <comando> [opções]   (vellacor-cli <comando> --help para as opções)\n"
              "  import   importa um arquivo de resultados (--dry-run simula sem gravar)\n"
              "  print    imprime um documento ou a listagem em PDF\n"
              "  export   exporta a pesquisa da aba Relatórios para xlsx, docx ou csv\n"
              "  history  lista o histórico de alterações (texto ou csv)\n"
              "  titular  grava em PDF e JSON tudo o que o sistema guarda sobre o titular de um CPF\n"
              "A configuração vem de --config, de VELLACOR_CONFIG ou de vellacor.ini ao lado do programa.\n"
           << exitCodesText() << '\n';
    stream.flush();
    return Stopped;
}

} // namespace

QString exitCodesText()
{
    // Chained arg() calls fill the lowest marker first, so the order Success, SomeRejected,
    // Stopped prints 0, 1 and 2 beside their texts.
    return QStringLiteral("Códigos de saída:\n"
                          "  %1  tudo feito (import: cada linha gravada ou mantida)\n"
                          "  %2  feito com linhas rejeitadas (import), nada a imprimir (print), ou ninguém com o CPF (titular)\n"
                          "  %3  parado por um erro: argumentos, configuração, banco de dados, arquivo, gravação que\n"
                          "     falhou, registro de emissões que não pôde ser gravado, ou --overwrite stop diante\n"
                          "     de um interessado já importado")
        .arg(Success)
        .arg(SomeRejected)
        .arg(Stopped);
}

int runCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString command = arguments.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        // usage() returns Stopped for its other caller; asked-for help drops that value and goes
        // to `out`.
        usage(out);
        return Success;
    }
    using Command = int (*)(const QStringList &, QTextStream &, QTextStream &);
    // The match is exact and case-sensitive: "Import" finds no function and leaves run null.
    const Command run = command == QLatin1String("import")   ? &importCommand
                        : command == QLatin1String("print")  ? &printCommand
                        : command == QLatin1String("export") ? &exportCommand
                        : command == QLatin1String("history") ? &historyCommand
                        : command == QLatin1String("titular") ? &titularCommand
                                                             : nullptr;
    if (!run)
        return usage(err);
    // Exceptions of types other than Error are not caught here and pass to the caller.
    try {
        return run(arguments, out, err);
    } catch (const Error &e) {  // arguments, settings, database, file
        err << asLines(e.message()) << Qt::endl;
    }
    return Stopped;
}

} // namespace vellacor::cli
