#pragma once
// What the history's session set-up needs from its schema.

#include "schema.h"

#include <QList>
#include <QStringList>

namespace vellacor::history::detail {

// How a recorded table names its rows and its writes.
enum class Kind { Certificate, PrintRegister, Other };

struct RecordedTable {
    QString table;
    QStringList key;     // the columns of CHAVE
    bool candidate;      // its rows carry NUM_INSCRICAO, ANO and CODUNIDADE
    bool campus;         // its rows carry CODUNIDADE only
    Kind kind;

    const QList<ColumnDef> &columns() const;
};

const QList<RecordedTable> &recorded();

// The TEMP triggers through which a program's SQLite session records its
// writes: each hands the written row to vellacor_historico_gravar (see
// historysqlite.h), on those of the recorded tables that the database has.
QStringList sqliteSessionTriggers(const QStringList &presentTables);

} // namespace vellacor::history::detail
