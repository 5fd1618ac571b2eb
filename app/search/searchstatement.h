#pragma once
// The search of "Relatórios": its choices and the statement assembled from
// them, one line a condition. The campus code, the year and the name are
// bound as the inputs :CODUNIDADE, :ANO and :NOME; the ordering comes from a
// fixed list of texts, followed by the rest of the unique key, so that rows
// of the same name (or CPF, ...) come in the same order every time and the
// grid can read the result a window at a time.

#include "dialect.h"
#include "searchlists.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vellacor {
class Dataset;
}

namespace vellacor::search {

// "Ordem:", in the box's order; each choice's text is the ORDER BY list.
enum class Ordering { Name, Cpf, RegistryDate, Registration, BookAndSheet };
// "Registro": only the book number decides whether a row is registered.
enum class Registry { All, Registered, NotRegistered };

QStringList orderingTexts();
QString orderingText(Ordering ordering);
QStringList registryTexts();

struct SearchChoice {
    int campus = allCampuses;                       // CODUNIDADE; -1 for all campuses
    QString year = QString::fromLatin1(allYearsText);  // the text of "Ano:"
    Registry registry = Registry::All;
    Ordering ordering = Ordering::Name;
    QString name;  // the rows whose name contains it, accents and case aside; empty: every name
};

struct SearchStatement {
    QString sql;
    QVariantMap inputs;  // CODUNIDADE (integer), ANO and NOME (text), when the statement has them
};

// The result's columns, in the statement's order.
const QStringList &resultColumns();

// The ORDER BY list of an ordering: its text, then the rest of the unique key.
QString orderByList(Ordering ordering);

SearchStatement searchStatement(const SearchChoice &choice, Dialect dialect);
// How many rows the search finds: its conditions under a count (of the
// certificate rows whose campus has a campus row, as the join finds them).
SearchStatement countStatement(const SearchChoice &choice, Dialect dialect);

// Closes the dataset and gives it the statement and inputs.
void prepare(Dataset &dataset, const SearchStatement &statement);
// Closes the result and gives it the statement and inputs of the choice.
void prepareSearch(Dataset &result, const SearchChoice &choice);

} // namespace vellacor::search
