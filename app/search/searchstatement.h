#pragma once
// The search of "Relatórios": its choices and the statement assembled from
// them, one line a condition. The campus code and the year are bound as the
// inputs :CODUNIDADE and :ANO; the ordering comes from a fixed list of texts.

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
};

struct SearchStatement {
    QString sql;
    QVariantMap inputs;  // CODUNIDADE (integer) and ANO (text), when the statement has them
};

// The result's columns, in the statement's order.
const QStringList &resultColumns();

SearchStatement searchStatement(const SearchChoice &choice);

// Closes the result and gives it the statement and inputs of the choice.
void prepareSearch(Dataset &result, const SearchChoice &choice);

} // namespace vellacor::search
