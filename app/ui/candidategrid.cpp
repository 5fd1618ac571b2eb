/*
 * Lists the certificate fields that the candidate grids show, in left-to-right order, each with
 * its heading. bindGrid takes a column's position in this list as its position in the view.
 */
#include "candidategrid.h"

namespace vellacor {

QList<GridColumn> candidateGridColumns()
{
    // An entry without a width gets 0, which leaves the view's default. A field name that the
    // dataset lacks would still show its heading, over blank cells.
    return {{QStringLiteral("ANO"), QStringLiteral("ANO")},
            {QStringLiteral("NUM_INSCRICAO"), QStringLiteral("N° Inscrição")},
            {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento")},
            {QStringLiteral("ORGAOEMISSOR"), QStringLiteral("Órgão Emissor")},
            {QStringLiteral("NOME_INTERESSADO"), QStringLiteral("Nome do Interessado"), 260},  // names are long
            {QStringLiteral("CPF"), QStringLiteral("CPF")},
            {QStringLiteral("DT_NASC"), QStringLiteral("Dt.Nasc.")},
            {QStringLiteral("CIDADENASC"), QStringLiteral("Cidade Nascimento")},
            {QStringLiteral("ESTADONASC"), QStringLiteral("UF")},
            {QStringLiteral("NOTA_1"), QStringLiteral("NOTA 1")},
            {QStringLiteral("NOTA_2"), QStringLiteral("NOTA 2")},
            {QStringLiteral("NOTA_3"), QStringLiteral("NOTA 3")},
            {QStringLiteral("NOTA_4"), QStringLiteral("NOTA 4")},
            {QStringLiteral("NOTA_5"), QStringLiteral("NOTA 5")}};
}

} // namespace vellacor
