#include "releasedb.h"

#include "dataset.h"

namespace vellacor::pardelo {

namespace {

// The data layer writes the dates in each database's own form, so the
// records match what the release query binds and compares.
Dataset &newRowOf(Dataset &ds, const QString &table)
{
    ds.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    ds.setUpdateTable(table);
    ds.open();
    ds.insert();
    return ds;
}

} // namespace

void insertRelease(const QString &connectionName, const ReleaseRow &row)
{
    const QDateTime day(row.day, QTime(0, 0));
    Dataset program(connectionName);
    newRowOf(program, QStringLiteral("GER_APLICACOES"));
    program.setValue(QStringLiteral("CODAPLICACAO"), row.code);
    program.setValue(QStringLiteral("EXECUTAVEL"), row.applicationKey);
    program.setValue(QStringLiteral("DATA_ATUALIZACAO"), day);
    program.setValue(QStringLiteral("TIME_ATUALIZACAO"), row.time);
    program.post();
    if (!row.withNote)
        return;
    Dataset note(connectionName);
    newRowOf(note, QStringLiteral("GER_ATUALIZACOES"));
    note.setValue(QStringLiteral("CODAPLICACAO"), row.code);
    note.setValue(QStringLiteral("DATA_ATUALIZACAO"), day);
    note.setValue(QStringLiteral("TIME_ATUALIZACAO"), row.time);
    note.setValue(QStringLiteral("TEXTO_ATUALIZACAO"), row.note);
    note.post();
}

} // namespace vellacor::pardelo
