#include "certificatetexts.h"

#include <QRegularExpression>

namespace vellacor {
namespace {

// Blanks (the space character only) removed at both ends.
QString trimmedSpaces(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString fourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

} // namespace

QString copyLabel(const QString &copyBox)
{
    const QString copy = copyBox.trimmed();
    if (copy.isEmpty() || copy == QLatin1String("1"))
        return {};  // a first copy carries no label
    return copy + QStringLiteral("ª via");
}

QString rectorTitle(RectorChoice choice, const QString &sex)
{
    const bool masculine = sex == QLatin1String("Masculino");
    if (choice == RectorChoice::Rector)
        return masculine ? QStringLiteral("Reitor") : QStringLiteral("Reitora");
    return masculine ? QStringLiteral("Reitor em Exercício do ZTR") : QStringLiteral("Reitora em Exercício");
}

CertificateInputs certificateInputs(const PrintValues &print, const CampusFacts &campus,
                                    const InstitutionFacts &institution)
{
    CertificateInputs in;
    in.date = campus.city + QStringLiteral(", ") + print.date;
    in.copyLabel = copyLabel(print.copy);
    const bool acting = print.rector == RectorChoice::ActingRector;
    in.rectorTitle = rectorTitle(print.rector, acting ? institution.actingSex : institution.rectorSex);
    in.rectorName = acting ? institution.actingName : institution.rectorName;
    in.rectorAct = acting ? institution.actingAct : institution.rectorAct;
    in.institution = campus.name;
    in.year = print.year;
    in.folder = print.folder;
    in.book = print.book;
    in.sheet = print.sheet;
    in.registryClerk = print.registryClerk;
    in.academicManager = print.academicManager;
    return in;
}

QString groupedCpf(const QString &cpf)
{
    return trimmedSpaces(cpf.mid(0, 3) + QLatin1Char('.') + cpf.mid(3, 3) + QLatin1Char('.') + cpf.mid(6, 3)
                         + QLatin1Char('-') + cpf.mid(9, 2));
}

QString shortDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/')
        + fourDigits(date.year());
}

QString monthName(int month)
{
    static const char *const names[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                        "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

QString DataExtenso(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QString::number(date.day()) + QStringLiteral(" de ") + monthName(date.month()) + QStringLiteral(" de ")
        + QString::number(date.year());
}

std::optional<QDate> issueDateOf(const QString &dateBox)
{
    const QString typed = dateBox.simplified();
    static const QRegularExpression inWords(QStringLiteral("^(\\d{1,2})[º°]? de (\\S+) de (\\d{4})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QDate date;
    if (const QRegularExpressionMatch m = inWords.match(typed); m.hasMatch()) {
        for (int month = 1; month <= 12; ++month)
            if (m.captured(2).compare(monthName(month), Qt::CaseInsensitive) == 0)
                date = QDate(m.captured(3).toInt(), month, m.captured(1).toInt());
    } else {
        date = QDate::fromString(typed, QStringLiteral("d/M/yyyy"));
    }
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString areaResult(int area, std::optional<double> grade)
{
    const double passMark = area == 5 ? 500.0 : 400.0;
    return grade && *grade >= passMark ? QStringLiteral("Aprovado(a)") : QStringLiteral("Reprovado(a)");
}

QString sexInitial(const QString &sex)
{
    return sex.left(1).toUpper();
}

QString certificateText(const CertificateFacts &row, const CertificateInputs &in)
{
    return QStringLiteral("O Reitor do ") + in.institution + QStringLiteral(", certifica que ") + row.name
        + QStringLiteral(", CPF ") + groupedCpf(row.cpf) + QStringLiteral(", RG ") + trimmedSpaces(row.document)
        + QStringLiteral(" ") + row.issuer + QStringLiteral(", natural de ") + row.birthCity + QStringLiteral("/")
        + row.birthState + QStringLiteral(", nascido(a) em ") + shortDate(row.birthDate)
        + QStringLiteral(", concluiu o Ensino Médio, mediante resultado obtido no Exame Nacional do Ensino Médio "
                         "(ENEM) realizado em ")
        + in.year + QStringLiteral(".");
}

QString proficiencyDeclarationText(const CertificateFacts &row, const CertificateInputs &in)
{
    return QStringLiteral("O ") + in.institution
        + QStringLiteral(", nos termos do disposto nos artigos 37 e 38, § 1°, II, da Lei n° 9.394, de 20 de "
                         "dezembro de 1996, na ")
        + QStringLiteral("Portaria Normativa MEC n° 10, de 23 de maio de 2012, na Portaria INEP n ° 144, de 24 de "
                         "maio de 2012 e considerando os resultados ")
        + QStringLiteral("obtidos no Exame Nacional do Ensino Médio - ENEM ") + in.year
        + QStringLiteral(" bem como o cumprimento dos demais requisitos legais, CERTIFICA ") + QStringLiteral("que ")
        + row.name
        + QStringLiteral(", inscrito no Cadastro de Pessoas Físicas do Ministério da Fazenda - CPF/MF sob o n° ")
        + row.cpf
        + QStringLiteral(", concluiu o Ensino Médio e está habilitado para o prosseguimento de seus estudos. ");
}

QString registryFrontText()
{
    return QStringLiteral("Examinei e conferi a documentação e os dados necessários à comprovação das notas obtidas "
                          "no ENEM do portador do certificado, considerando-o ")
        + QStringLiteral("em perfeita ordem e de acordo com as exigências legais, o qual se encontra arquivado na "
                         "Coordenação de Registros Acadêmicos e Escolares desta Instituição.");
}

QString registryBackText(const CertificateFacts &row, const CertificateInputs &in)
{
    const QDate &done = row.completionDate;
    const bool known = done.isValid();
    return QStringLiteral("O(A) portador(a) deste concluiu o ensino médio em ")
        + (known ? twoDigits(done.day()) : QString()) + QStringLiteral(" de ")
        + (known ? monthName(done.month()) : QString()) + QStringLiteral(" de ")
        + (known ? fourDigits(done.year()) : QString())
        + QStringLiteral(" fazendo jus ao certificado de Conclusão do Ensino Médio registrado ")
        + QStringLiteral("nesta Instituição Federal de Ensino sob a pasta de nº ") + in.folder
        + QStringLiteral(", livro ") + in.book + QStringLiteral(", folha ") + in.sheet
        + QStringLiteral(", de acordo com o que estabelece a ")
        + QStringLiteral("Lei nº 9.394/1996 (art. 4º, I e VII; art. 38), o Parecer CNE/CEB/ nº 19, de 15 de "
                         "setembro de 2005, a Portaria Normativa MEC n º 16, de 27 de julho de 2011, que ")
        + QStringLiteral("institui o ENEM e a Resolução nº 15 do ZTR, de 26 de dezembro de 2011, podendo gozar de "
                         "todos os direitos, regalias e prerrogativas concedidas por este título ")
        + QStringLiteral("pelas leis do país. Os registros dos certificados serão expedidos pela Coordenação de "
                         "Registros Acadêmicos e Escolares do próprio estabelecimento conforme art. ")
        + QStringLiteral("2º, §3º da Lei nº 11.892/2008.");
}

QString enrolmentDeclarationText(const CertificateFacts &row)
{
    return QStringLiteral("Declaramos, para fins de matrícula, que o interessado, ") + row.name
        + QStringLiteral(", inscrito no cadastro de Pessoas Físicas do Ministério da ")
        + QStringLiteral("Fazenda - CPF/MF sob o n.° ") + row.cpf
        + QStringLiteral(", obteve nota de classificação do ENEM, conforme exigido na Portaria INEP N º 144, de 24 "
                         "de maio de ")
        + QStringLiteral("2012 e Edital Nº 03, de 24 de maio de 2012 do INEP  e atende às demais exigências "
                         "constantes da Resolução ZTR N° 02, de 15 de janeiro de 2013. ")
        + QStringLiteral("O Zelvaria, no prazo máximo de sessenta dias, expedirá a certificação de conclusão do "
                         "ensino ")
        + QStringLiteral("médio do requerente.");
}

const QStringList &composedColumnNames()
{
    static const QStringList names = {
        "DATA_",         "NOME_REITOR_",          "TIPO_REITOR_",          "PORTARIA_REITOR_",
        "VIA",           "REGISTRO_NOME_SERVIDOR_", "NOME_GERENTE_ACADEMICO_", "SEXO_",
        "TEXTO",         "DECLARACAO",            "FRENTE_LIVRO_REGISTRO", "VERSO_LIVRO_REGISTRO",
        "DECLARACAO_MATRICULA", "RESULTADO_1",    "RESULTADO_2",           "RESULTADO_3",
        "RESULTADO_4",   "RESULTADO_5"};
    return names;
}

QStringList composedColumns(const CertificateFacts &row, const CertificateInputs &in)
{
    QStringList out = {in.date,
                       in.rectorName,
                       in.rectorTitle,
                       in.rectorAct,
                       in.copyLabel,
                       in.registryClerk,
                       in.academicManager,
                       sexInitial(row.sex),
                       certificateText(row, in),
                       proficiencyDeclarationText(row, in),
                       registryFrontText(),
                       registryBackText(row, in),
                       enrolmentDeclarationText(row)};
    for (int area = 1; area <= 5; ++area)
        out << areaResult(area, row.grades[area - 1]);
    return out;
}

} // namespace vellacor
