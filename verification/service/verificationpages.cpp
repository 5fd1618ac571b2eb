#include "verificationpages.h"

#include "verificationcode.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vellacor::verification {
namespace {

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

QString moment(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm"));
}

QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(label, esc(value));
}

QString form(const QString &code)
{
    return QStringLiteral(
               "<form method=\"get\" action=\"validar\">\n"
               "<label for=\"codigo\">Código de verificação:</label>\n"
               "<input id=\"codigo\" name=\"codigo\" maxlength=\"40\" autocomplete=\"off\" "
               "placeholder=\"XXXX-XXXX-XXXX-XXXX\" value=\"%1\">\n"
               "<button type=\"submit\">Verificar</button>\n"
               "</form>\n")
        .arg(esc(code.isEmpty() ? QString() : grouped(code)));
}

QString resultSection(const LookupOutcome &o)
{
    switch (o.kind) {
    case LookupOutcome::Form:
        return QStringLiteral("<p>Digite o código impresso no documento, ou leia o código QR.</p>\n");
    case LookupOutcome::Valid: {
        const PrintRecord &r = *o.record;
        return QStringLiteral("<section class=\"valido\">\n<h2>Documento válido</h2>\n<table>\n") +
               row(QStringLiteral("Documento"), r.document) +
               row(QStringLiteral("Nome"), r.printedName) +
               row(QStringLiteral("Ano do exame"), r.year) +
               row(QStringLiteral("Campus"), r.campusName) +
               row(QStringLiteral("Local e data de emissão"), r.issueDate) +
               row(QStringLiteral("Via"), r.copy.isEmpty() ? QStringLiteral("1ª via") : r.copy) +
               row(QStringLiteral("Impresso em"), moment(r.printedAt)) +
               row(QStringLiteral("Código"), grouped(r.code)) +
               QStringLiteral("</table>\n</section>\n");
    }
    case LookupOutcome::Cancelled:
        return QStringLiteral("<section class=\"cancelado\">\n<h2>Documento cancelado</h2>\n"
                              "<p>Esta emissão foi cancelada em %1 e não tem validade.</p>\n</section>\n")
            .arg(esc(moment(o.record->cancelledAt)));
    case LookupOutcome::NotFound:
        return QStringLiteral("<section class=\"invalido\">\n<h2>Código não encontrado</h2>\n</section>\n");
    case LookupOutcome::Mistyped:
        return QStringLiteral("<section class=\"invalido\">\n<h2>Código digitado incorretamente</h2>\n"
                              "<p>Confira os caracteres do código impresso no documento.</p>\n</section>\n");
    case LookupOutcome::Limited:
        return QStringLiteral("<section class=\"invalido\">\n<h2>Muitas consultas</h2>\n"
                              "<p>Tente novamente em %1 segundos.</p>\n</section>\n")
            .arg(o.retryAfterSeconds);
    }
    return {};
}

} // namespace

int httpStatus(const LookupOutcome &o)
{
    return o.kind == LookupOutcome::Limited ? 429 : 200;
}

QByteArray htmlPage(const LookupOutcome &o)
{
    const QString code = o.kind == LookupOutcome::NotFound ? o.code : QString();
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Verificação de documentos</title>\n"
        "<link rel=\"stylesheet\" href=\"estilo.css\">\n</head>\n<body>\n<main>\n"
        "<h1>Verificação de documentos</h1>\n") +
        form(code) + resultSection(o) + QStringLiteral("</main>\n</body>\n</html>\n");
    return page.toUtf8();
}

QByteArray jsonAnswer(const LookupOutcome &o)
{
    QJsonObject j;
    switch (o.kind) {
    case LookupOutcome::Form:
    case LookupOutcome::NotFound:
        j["situacao"] = "nao_encontrado";
        break;
    case LookupOutcome::Mistyped:
        j["situacao"] = "digitacao_invalida";
        break;
    case LookupOutcome::Limited:
        j["situacao"] = "limite_excedido";
        j["tente_novamente_em"] = o.retryAfterSeconds;
        break;
    case LookupOutcome::Cancelled:
        j["situacao"] = "cancelado";
        j["codigo"] = grouped(o.record->code);
        j["cancelado_em"] = o.record->cancelledAt.toString(Qt::ISODate);
        break;
    case LookupOutcome::Valid: {
        const PrintRecord &r = *o.record;
        j["situacao"] = "valido";
        j["codigo"] = grouped(r.code);
        j["documento"] = r.document;
        j["nome"] = r.printedName;
        j["ano"] = r.year;
        j["campus"] = r.campusName;
        j["emissao"] = r.issueDate;
        j["via"] = r.copy;
        j["impresso_em"] = r.printedAt.toString(Qt::ISODate);
        break;
    }
    }
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

QByteArray styleSheet()
{
    return QByteArrayLiteral(
        "body{font-family:sans-serif;background:#f4f4f4;margin:0}\n"
        "main{max-width:40em;margin:2em auto;background:#fff;padding:1.5em 2em;border-radius:6px}\n"
        "h1{font-size:1.4em}\n"
        "input{font-family:monospace;font-size:1.1em;width:14em;text-transform:uppercase}\n"
        "th{text-align:left;padding-right:1em;vertical-align:top}\n"
        ".valido h2{color:#176b25}.cancelado h2,.invalido h2{color:#a31515}\n");
}

} // namespace vellacor::verification
