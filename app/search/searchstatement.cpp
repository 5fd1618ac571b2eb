#include "searchstatement.h"

#include "dataset.h"

namespace vellacor::search {

namespace {

const QString baseLine = QStringLiteral(
    "SELECT ANO,NUM_INSCRICAO,NOME_INTERESSADO,CPF,DOLM_UNIDADES.SIGLA,NR_LIVRO,NR_FOLHA,NR_PASTA,DATA_REG,"
    "ANO_1,NOTA_1,ANO_2,NOTA_2,ANO_3,NOTA_3,ANO_4,NOTA_4,ANO_5,NOTA_5,DOCUMENTO,ORGAOEMISSOR,CIDADENASC,"
    "ESTADONASC,DT_NASC,ENEM_CERTIFICADO.ENDERECO,END_NUMERO,END_COMPLEMENTO,END_BAIRRO,END_CIDADE,"
    "END_CIDADE_UF,END_CEP,NOME_MAE,NOME_PAI,SEXO FROM ENEM_CERTIFICADO, DOLM_UNIDADES "
    "WHERE ENEM_CERTIFICADO.CODUNIDADE = DOLM_UNIDADES.CODUNIDADE");

const QString campusInput = QStringLiteral("CODUNIDADE");
const QString yearInput = QStringLiteral("ANO");

} // namespace

QStringList orderingTexts()
{
    return {QStringLiteral("NOME_INTERESSADO"), QStringLiteral("CPF"), QStringLiteral("DATA_REG"),
            QStringLiteral("NUM_INSCRICAO"), QStringLiteral("NR_LIVRO, NR_FOLHA")};
}

QString orderingText(Ordering ordering)
{
    // Only these texts ever reach the statement; anything else orders by name.
    const QStringList texts = orderingTexts();
    const int at = int(ordering);
    return at >= 0 && at < texts.size() ? texts.at(at) : texts.first();
}

QStringList registryTexts()
{
    return {QStringLiteral("Todos"), QStringLiteral("Registrado"), QStringLiteral("Não Registrado")};
}

const QStringList &resultColumns()
{
    static const QStringList columns = {
        "ANO",        "NUM_INSCRICAO", "NOME_INTERESSADO", "CPF",          "SIGLA",      "NR_LIVRO",
        "NR_FOLHA",   "NR_PASTA",      "DATA_REG",         "ANO_1",        "NOTA_1",     "ANO_2",
        "NOTA_2",     "ANO_3",         "NOTA_3",           "ANO_4",        "NOTA_4",     "ANO_5",
        "NOTA_5",     "DOCUMENTO",     "ORGAOEMISSOR",     "CIDADENASC",   "ESTADONASC", "DT_NASC",
        "ENDERECO",   "END_NUMERO",    "END_COMPLEMENTO",  "END_BAIRRO",   "END_CIDADE", "END_CIDADE_UF",
        "END_CEP",    "NOME_MAE",      "NOME_PAI",         "SEXO"};
    return columns;
}

SearchStatement searchStatement(const SearchChoice &choice)
{
    SearchStatement s;
    QStringList lines{baseLine};
    if (choice.campus != allCampuses) {
        lines << QStringLiteral("AND ENEM_CERTIFICADO.CODUNIDADE=:") + campusInput;
        s.inputs.insert(campusInput, choice.campus);
    }
    if (choice.year != QLatin1String(allYearsText)) {
        lines << QStringLiteral("AND ANO = :") + yearInput;
        s.inputs.insert(yearInput, choice.year);
    }
    switch (choice.registry) {
    case Registry::Registered: lines << QStringLiteral("AND NR_LIVRO IS NOT NULL"); break;
    case Registry::NotRegistered: lines << QStringLiteral("AND NR_LIVRO IS NULL"); break;
    case Registry::All: break;
    }
    lines << QStringLiteral("ORDER BY ") + orderingText(choice.ordering);
    s.sql = lines.join(QLatin1Char('\n'));
    return s;
}

void prepareSearch(Dataset &result, const SearchChoice &choice)
{
    result.close();
    const SearchStatement s = searchStatement(choice);
    result.setSql(s.sql);
    result.setParamType(campusInput, FieldType::Integer);
    result.setParamType(yearInput, FieldType::Text);
    for (auto it = s.inputs.cbegin(); it != s.inputs.cend(); ++it)
        result.setParam(it.key(), it.value());
}

} // namespace vellacor::search
