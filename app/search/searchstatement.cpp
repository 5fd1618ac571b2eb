/*
 * Turns a search choice into SQL text plus a map of bound inputs, and loads both into a dataset.
 * The row search and the count share one set of condition lines, so the same choice filters both
 * alike; they differ in the base line, and only the row search is ordered. Campus, year and name
 * travel as inputs, while the ordering is spliced in as text and so comes from a fixed list.
 */
#include "searchstatement.h"

#include "dataset.h"
#include "searchindex.h"

namespace vellacor::search {

namespace {

// The columns stand in the same order as in resultColumns(), so a change here needs the same
// change there. SIGLA and ENDERECO carry their table here but appear there without it.
const QString selectList = QStringLiteral(
    "ANO,NUM_INSCRICAO,NOME_INTERESSADO,CPF,DOLM_UNIDADES.SIGLA,NR_LIVRO,NR_FOLHA,NR_PASTA,DATA_REG,"
    "ANO_1,NOTA_1,ANO_2,NOTA_2,ANO_3,NOTA_3,ANO_4,NOTA_4,ANO_5,NOTA_5,DOCUMENTO,ORGAOEMISSOR,CIDADENASC,"
    "ESTADONASC,DT_NASC,ENEM_CERTIFICADO.ENDERECO,END_NUMERO,END_COMPLEMENTO,END_BAIRRO,END_CIDADE,"
    "END_CIDADE_UF,END_CEP,NOME_MAE,NOME_PAI,SEXO");
// Ends inside a WHERE clause, which lets every condition line start with AND.
const QString fromWhere = QStringLiteral(
    " FROM ENEM_CERTIFICADO, DOLM_UNIDADES WHERE ENEM_CERTIFICADO.CODUNIDADE = DOLM_UNIDADES.CODUNIDADE");

// Each name serves both as the placeholder after the colon and as the key in the inputs map, so
// the two cannot drift apart.
const QString campusInput = QStringLiteral("CODUNIDADE");
const QString yearInput = QStringLiteral("ANO");
const QString nameInput = QStringLiteral("NOME");

// The condition lines of the choice after the base line, with their inputs.
SearchStatement conditions(const SearchChoice &choice, Dialect dialect)
{
    SearchStatement s;
    QStringList lines;
    if (choice.campus != allCampuses) {
        lines << QStringLiteral("AND ENEM_CERTIFICADO.CODUNIDADE=:") + campusInput;
        s.inputs.insert(campusInput, choice.campus);
    }
    // Only the exact text of allYearsText lifts this condition; an empty year would still be bound
    // and compared.
    if (choice.year != QLatin1String(allYearsText)) {
        lines << QStringLiteral("AND ANO = :") + yearInput;
        s.inputs.insert(yearInput, choice.year);
    }
    // A name of blanks alone adds no condition, and blanks around a typed name are not searched
    // for.
    if (!choice.name.trimmed().isEmpty()) {
        const searchindex::NameCondition name = searchindex::nameContains(dialect, choice.name.trimmed(), nameInput);
        lines << QStringLiteral("AND ") + name.sql;
        s.inputs.insert(nameInput, name.pattern);
    }
    switch (choice.registry) {
    case Registry::Registered: lines << QStringLiteral("AND NR_LIVRO IS NOT NULL"); break;
    case Registry::NotRegistered: lines << QStringLiteral("AND NR_LIVRO IS NULL"); break;
    case Registry::All: break;
    }
    // Stays empty when no filter is chosen.
    s.sql = lines.join(QLatin1Char('\n'));
    return s;
}

SearchStatement withBase(const QString &base, SearchStatement s)
{
    // Without the test, a choice with no filters would leave a blank line after the base.
    s.sql = s.sql.isEmpty() ? base : base + QLatin1Char('\n') + s.sql;
    return s;
}

} // namespace

QStringList orderingTexts()
{
    // Indexed by the value of Ordering, so both must keep the same order.
    return {QStringLiteral("NOME_INTERESSADO"), QStringLiteral("CPF"), QStringLiteral("DATA_REG"),
            QStringLiteral("NUM_INSCRICAO"), QStringLiteral("NR_LIVRO, NR_FOLHA")};
}

QString orderingText(Ordering ordering)
{
    // Only these texts ever reach the statement; anything else orders by name.
    const QStringList texts = orderingTexts();
    // Values outside the list, such as -1 or 5, give NOME_INTERESSADO.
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

QString orderByList(Ordering ordering)
{
    // The columns of the unique key not already in the list; the table is
    // named for the campus code, which DOLM_UNIDADES also has.
    const QString text = orderingText(ordering);
    // Registration already starts with NUM_INSCRICAO, so it gets only the other two key columns.
    // BookAndSheet becomes "NR_LIVRO, NR_FOLHA, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE".
    return ordering == Ordering::Registration ? text + QStringLiteral(", ANO, ENEM_CERTIFICADO.CODUNIDADE")
                                              : text + QStringLiteral(", NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE");
}

SearchStatement searchStatement(const SearchChoice &choice, Dialect dialect)
{
    SearchStatement s = withBase(QStringLiteral("SELECT ") + selectList + fromWhere, conditions(choice, dialect));
    s.sql += QStringLiteral("\nORDER BY ") + orderByList(choice.ordering);
    return s;
}

// The certificate table keeps its full name here, without an alias, because the shared campus
// condition refers to it by that name.
SearchStatement countStatement(const SearchChoice &choice, Dialect dialect)
{
    // The join's rows without the join: a campus code is the key of
    // DOLM_UNIDADES, and the engine counts from an index alone.
    return withBase(QStringLiteral("SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE CODUNIDADE IN "
                                   "(SELECT CODUNIDADE FROM DOLM_UNIDADES)"),
                    conditions(choice, dialect));
}

void prepare(Dataset &dataset, const SearchStatement &statement)
{
    dataset.close();
    dataset.setSql(statement.sql);
    // All three types are declared whatever the choice; values are set below only for the inputs
    // the statement has.
    dataset.setParamType(campusInput, FieldType::Integer);
    dataset.setParamType(yearInput, FieldType::Text);
    dataset.setParamType(nameInput, FieldType::Text);
    for (auto it = statement.inputs.cbegin(); it != statement.inputs.cend(); ++it)
        dataset.setParam(it.key(), it.value());
}

void prepareSearch(Dataset &result, const SearchChoice &choice)
{
    // The dialect comes from the dataset that will run the statement, so the name condition suits
    // its engine.
    prepare(result, searchStatement(choice, result.dialect()));
}

} // namespace vellacor::search
