/*
 * Builds the SQL that fills the campus and year boxes, each list being the table's values joined
 * by one extra entry that stands for all of them.
 */
#include "searchlists.h"

namespace vellacor::search {

namespace {
QString fromDual(Dialect dialect)
{
    return dialect == Dialect::Oracle ? QStringLiteral(" FROM DUAL") : QString();
}
} // namespace

QString campusListStatement(Dialect dialect)
{
    // The -1 and the text repeat allCampuses and allCampusesText, by which the page and the
    // listing recognise this entry; change them together.
    return QStringLiteral("SELECT -1 CODUNIDADE, '<< TODAS AS UNIDADES >>' SIGLA%1\n"
                          "UNION\n"
                          "select CODUNIDADE,SIGLA from DOLM_UNIDADES ORDER BY SIGLA")
        .arg(fromDual(dialect));
}

QString yearListStatement(Dialect dialect)
{
    // The derived table is named: PostgreSQL requires it, the others accept it.
    return QStringLiteral("SELECT * FROM (\n"
                          "SELECT '<<TODOS>>' ANO%1 UNION\n"
                          "SELECT DISTINCT ANO FROM ENEM_CERTIFICADO) ANOS\n"
                          "ORDER BY ANO")
        .arg(fromDual(dialect));
}

} // namespace vellacor::search
