#include "verificationpages.h"

#include "verificationcode.h"

#include <utility>


namespace vellacor::verification {
namespace {

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

// "yyyy-MM-ddTHH:mm:ss" as people read it: "dd/MM/yyyy às HH:mm".
QString moment(const QString &iso)
{
    if (iso.size() < 16)
        return iso;
    return iso.mid(8, 2) + u'/' + iso.mid(5, 2) + u'/' + iso.left(4) + QStringLiteral(" às ") + iso.mid(11, 5);
}

QString seconds(int n)
{
    return n == 1 ? QStringLiteral("1 segundo") : QStringLiteral("%1 segundos").arg(n);
}

QString frame(const QString &content)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>Verificação de documentos</title>\n"
               "<link rel=\"stylesheet\" href=\"estilo.css\">\n</head>\n<body>\n<main>\n"
               "<h1>Verificação de documentos</h1>\n") +
           content + QStringLiteral("</main>\n</body>\n</html>\n");
}

// A JSON string: quotes, backslashes and control characters escaped; the
// text between them goes in whole.
void appendJsonString(QByteArray &out, const QString &s)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    out += '"';
    for (const char *p = run; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(run, p - run);
        if (c < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
            out.append(escaped, sizeof escaped);
        } else {
            out.append('\\').append(char(c));
        }
        run = p + 1;
    }
    out.append(run, end - run);
    out += '"';
}

// A compact JSON object of text members, and numbers where asked.
class JsonObject {
public:
    JsonObject &text(const char *key, const QString &value)
    {
        member(key);
        appendJsonString(m_out, value);
        return *this;
    }
    JsonObject &number(const char *key, int value)
    {
        member(key);
        m_out += QByteArray::number(value);
        return *this;
    }
    QByteArray done() { return std::move(m_out.append('}')); }

private:
    void member(const char *key)
    {
        m_out.append(m_out.size() > 1 ? ",\"" : "\"").append(key).append("\":");
    }
    QByteArray m_out = initial();
    static QByteArray initial()
    {
        QByteArray out;
        out.reserve(512);
        out.append('{');
        return out;
    }
};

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
        const FoundPrint &r = *o.record;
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
                              "<p>Tente novamente em %1.</p>\n</section>\n")
            .arg(seconds(o.retryAfterSeconds));
    case LookupOutcome::Unavailable:
        return QStringLiteral("<section class=\"invalido\">\n<h2>Serviço temporariamente indisponível</h2>\n"
                              "<p>A consulta não pôde ser feita agora. Tente novamente em %1.</p>\n</section>\n")
            .arg(seconds(o.retryAfterSeconds));
    }
    return {};
}

} // namespace

int httpStatus(const LookupOutcome &o)
{
    switch (o.kind) {
    case LookupOutcome::Limited: return 429;
    case LookupOutcome::Unavailable: return 503;
    default: return 200;
    }
}

const char *outcomeName(LookupOutcome::Kind kind)
{
    switch (kind) {
    case LookupOutcome::Form: return "formulario";
    case LookupOutcome::Valid: return "valido";
    case LookupOutcome::Cancelled: return "cancelado";
    case LookupOutcome::NotFound: return "nao_encontrado";
    case LookupOutcome::Mistyped: return "digitacao_invalida";
    case LookupOutcome::Limited: return "limite_excedido";
    case LookupOutcome::Unavailable: return "indisponivel";
    }
    return "";
}

QByteArray htmlPage(const LookupOutcome &o)
{
    const QString code = o.kind == LookupOutcome::NotFound ? o.code : QString();
    return frame(form(code) + resultSection(o)).toUtf8();
}

QByteArray notice(const QString &heading, const QString &text)
{
    return frame(QStringLiteral("<section class=\"invalido\">\n<h2>%1</h2>\n<p>%2</p>\n</section>\n"
                                "<p><a href=\"validar\">Verificar um documento</a></p>\n")
                     .arg(esc(heading), esc(text)))
        .toUtf8();
}

QByteArray jsonAnswer(const LookupOutcome &o)
{
    JsonObject j;
    // A form without a code reads, for a program, as a code not found.
    j.text("situacao", QString::fromLatin1(outcomeName(o.kind == LookupOutcome::Form ? LookupOutcome::NotFound : o.kind)));
    switch (o.kind) {
    case LookupOutcome::Form:
    case LookupOutcome::NotFound:
    case LookupOutcome::Mistyped:
        break;
    case LookupOutcome::Limited:
    case LookupOutcome::Unavailable:
        j.number("tente_novamente_em", o.retryAfterSeconds);
        break;
    case LookupOutcome::Cancelled:
        j.text("codigo", grouped(o.record->code)).text("cancelado_em", o.record->cancelledAt);
        break;
    case LookupOutcome::Valid: {
        const FoundPrint &r = *o.record;
        j.text("codigo", grouped(r.code))
            .text("documento", r.document)
            .text("nome", r.printedName)
            .text("ano", r.year)
            .text("campus", r.campusName)
            .text("emissao", r.issueDate)
            .text("via", r.copy)
            .text("impresso_em", r.printedAt);
        break;
    }
    }
    return j.done();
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
