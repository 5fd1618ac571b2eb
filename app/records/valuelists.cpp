/*
 * Builds each drop-down list once, on the first call, and hands out a reference to that same list
 * for the rest of the program's run.
 */
#include "valuelists.h"

namespace vellacor::valuelists {

const QStringList &sexes()
{
    static const QStringList list{QStringLiteral("Masculino"), QStringLiteral("Feminino")};
    return list;
}

const QStringList &stateCodes()
{
    // Split at every single space, so a doubled or trailing one would add an empty choice.
    static const QStringList list = QStringLiteral(
        "AC AL AM AP BA CE DF ES FN GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC SE SP TO").split(' ');
    return list;
}

const QStringList &coordinatorTitles()
{
    static const QStringList list{QStringLiteral("Coordenador(a) de Registros Acadêmicos e Escolares"),
                                  QStringLiteral("Coordenadora Substituta de Registros Acadêmicos e Escolares")};
    return list;
}

} // namespace vellacor::valuelists
