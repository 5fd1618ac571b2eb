#pragma once
// The fixed choices of the record pages' drop-downs.

#include <QStringList>

namespace vellacor::valuelists {

// "Sexo:" boxes; a typed text is stored unchanged.
const QStringList &sexes();
// "Estado:" box: the 27 state codes and FN, in this order.
const QStringList &stateCodes();
// The coordinator's title choice on the campus page, the first selected at start.
const QStringList &coordinatorTitles();

} // namespace vellacor::valuelists
