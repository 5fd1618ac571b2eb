// vellacor-cli history: who changed what, as text or CSV; vellacor-cli
// titular: a person's own data as a PDF and a JSON file.

#include "commands.h"
#include "connection.h"
#include "historylisting.h"
#include "options.h"
#include "outputfile.h"
#include "titular.h"

#include <QFile>
#include <QSaveFile>

namespace vellacor::cli {

namespace {

QDate sinceOf(const QCommandLineParser &parser)
{
    // Without --since the null date is returned, which leaves the filter with no starting day. A
    // value that is given must be a real day: 31/04/2024 or an empty text throws instead of being
    // taken as no limit.
    if (!parser.isSet(QStringLiteral("since")))
        return {};
    const QDate day = QDate::fromString(parser.value(QStringLiteral("since")), QStringLiteral("dd/MM/yyyy"));
    if (!day.isValid())
        throw UsageError{QStringLiteral("Data inválida: %1 (dd/MM/aaaa)").arg(parser.value(QStringLiteral("since")))};
    return day;
}

} // namespace

int historyCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    addCommonOptions(parser, QStringLiteral("history"),
                     QStringLiteral("Lista o histórico de alterações, da mais recente à mais antiga: momento, usuário, "
                                    "estação, programa, o que mudou, antes e depois. As condições dadas valem todas."));
    parser.addOption({QStringLiteral("registration"), QStringLiteral("número de inscrição do candidato"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("year"), QStringLiteral("ano do certificado"), QStringLiteral("ANO")});
    parser.addOption({QStringLiteral("campus"), QStringLiteral("CODUNIDADE do campus"), QStringLiteral("CODUNIDADE")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("matrícula de quem alterou"), QStringLiteral("MATRICULA")});
    parser.addOption({QStringLiteral("since"), QStringLiteral("a partir deste dia"), QStringLiteral("dd/MM/aaaa")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("text (padrão) ou csv (UTF-8, separado por ;)"),
                      QStringLiteral("text|csv")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("grava neste arquivo (padrão: a saída)"),
                      QStringLiteral("ARQUIVO")});
    if (!parse(parser, arguments, out))
        return Success;

    history::Filter filter;
    // value() is empty for an absent option, so registration and user need no isSet() test. Year
    // and campus go through helpers that interpret the value, and are called only when the option
    // was given; otherwise those filter fields keep their initial state.
    filter.registration = parser.value(QStringLiteral("registration"));
    if (parser.isSet(QStringLiteral("year")))
        filter.year = yearBoxOf(parser).trimmed();
    if (parser.isSet(QStringLiteral("campus")))
        filter.campus = campusOf(parser, true);
    filter.user = parser.value(QStringLiteral("user"));
    filter.since = sinceOf(parser);
    // The position in the list is cast straight to the enum, so "text", "csv" must stay in the
    // enum's order. Position 0, text, is the default.
    const auto format = historylisting::Format(choiceOf(parser, QStringLiteral("format"), {"text", "csv"}, 0));

    const DatabaseSettings database = settingsOf(parser).database;
    if (parser.isSet(QStringLiteral("output")))
        checkOutput(parser.value(QStringLiteral("output")), database);
    Connection conn(database, QStringLiteral("cli"));
    // With no file the listing goes to `out` and the notice of an empty result to `err`, so
    // redirected CSV holds only the listing. Finding nothing still counts as success.
    if (!parser.isSet(QStringLiteral("output"))) {
        const qint64 found = historylisting::write(conn.name(), filter, format, out);
        if (found == 0)
            err << "Nenhuma alteração encontrada." << Qt::endl;
        return Success;
    }
    // The file is whole or not there: a listing cut off by an error is not kept.
    QSaveFile file(parser.value(QStringLiteral("output")));
    if (!file.open(QIODevice::WriteOnly)) {
        err << "Não foi possível gravar " << file.fileName() << ": " << file.errorString() << Qt::endl;
        return Stopped;
    }
    QTextStream stream(&file);
    // If this throws, `file` is destroyed without a commit and an earlier file of that name stays
    // as it was.
    const qint64 found = historylisting::write(conn.name(), filter, format, stream);
    // The stream keeps text in its own buffer; without this flush, commit() could put a file in
    // place that lacks its end.
    stream.flush();
    // The stream is tested first, so after a failed write commit() is not even called and the
    // temporary file is discarded.
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        err << "Não foi possível gravar " << file.fileName() << ": " << file.errorString() << Qt::endl;
        return Stopped;
    }
    err << found << " valores alterados em " << file.fileName() << Qt::endl;
    return Success;
}

int titularCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    addCommonOptions(parser, QStringLiteral("titular"),
                     QStringLiteral("Grava um PDF e um JSON com tudo o que o sistema guarda sobre o titular de um CPF: "
                                    "os certificados de cada campus e ano, as emissões com seus códigos e situações, e "
                                    "as alterações desses registros. Nada sobre outra pessoa."));
    parser.addOption({QStringLiteral("cpf"), QStringLiteral("o CPF do titular (com ou sem pontos e hífen)"), QStringLiteral("CPF")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("o PDF (padrão: titular-CPF.pdf); o JSON vai ao lado, com o mesmo nome"),
                      QStringLiteral("ARQUIVO.pdf")});
    if (!parse(parser, arguments, out))
        return Success;
    const QString cpf = titular::cpfDigits(parser.value(QStringLiteral("cpf")));
    // An empty result covers both a missing --cpf and a value cpfDigits() does not accept, so one
    // message serves for both.
    if (cpf.isEmpty())
        throw UsageError{QStringLiteral("Informe o CPF do titular, 11 algarismos (--cpf).")};
    // The default is a relative name, so the file lands in the current directory. It is built from
    // the digits, without the dots and hyphen the user may have typed.
    const QString pdf = parser.isSet(QStringLiteral("output")) ? parser.value(QStringLiteral("output"))
                                                               : QStringLiteral("titular-%1.pdf").arg(cpf);

    const DatabaseSettings database = settingsOf(parser).database;
    checkOutput(pdf, database);
    // The JSON path is derived, never typed by the user, so it gets the same check as the PDF.
    // Both are checked before any personal data is read.
    checkOutput(titular::jsonPathFor(pdf), database);
    Connection conn(database, QStringLiteral("cli"));
    const titular::PersonalData data = titular::gather(conn.name(), cpf);
    if (data.isEmpty()) {
        err << "Nenhum certificado tem o CPF " << cpf << "; nada foi gravado." << Qt::endl;
        // An unknown CPF returns here, before writeReport(), with exit code 1, which lets a script
        // tell it from success (0) and from an error (2).
        return SomeRejected;
    }
    QString error;
    // Only the PDF path is passed, though the command reports two files. The JSON path printed
    // below comes from jsonPathFor(), the same function used for the check above.
    if (!titular::writeReport(data, pdf, &error)) {
        err << "Não foi possível gravar o relatório: " << error << Qt::endl;
        return Stopped;
    }
    // The two paths go to `out` alone, one per line and PDF first, so a script can read them;
    // messages go to `err`.
    out << pdf << "\n" << titular::jsonPathFor(pdf) << "\n";
    return Success;
}

} // namespace vellacor::cli
