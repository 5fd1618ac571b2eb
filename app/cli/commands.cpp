#include "commands.h"

#include "commandprompter.h"
#include "error.h"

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
              "Códigos de saída: 0 tudo feito, 1 linhas rejeitadas (import) ou nada a imprimir (print),\n"
              "2 parado por um erro.\n"
              "A configuração vem de --config, de VELLACOR_CONFIG ou de vellacor.ini ao lado do programa.\n";
    stream.flush();
    return Stopped;
}

} // namespace

int runCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString command = arguments.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        usage(out);
        return Success;
    }
    using Command = int (*)(const QStringList &, QTextStream &, QTextStream &, CommandPrompter &);
    const Command run = command == QLatin1String("import")   ? &importCommand
                        : command == QLatin1String("print")  ? &printCommand
                        : command == QLatin1String("export") ? &exportCommand
                        : command == QLatin1String("history") ? &historyCommand
                        : command == QLatin1String("titular") ? &titularCommand
                                                             : nullptr;
    if (!run)
        return usage(err);
    // No window opens: boxes become lines on standard error.
    auto *prompts = new CommandPrompter(err);
    Prompter::install(prompts);
    try {
        return run(arguments, out, err, *prompts);
    } catch (const Error &e) {  // arguments, settings, database, file
        err << e.message() << Qt::endl;
    }
    return Stopped;
}

} // namespace vellacor::cli
