/*
 * Gives the writers a one-pass row source: exportRows() builds a file-local reader from a
 * dataset's statement, and that reader hands each call on to the Cursor it owns. A writer calls
 * next() before it reads the values of a row.
 */
#include "exportrows.h"

#include "cursor.h"

namespace vellacor::exporting {

ExportRows::~ExportRows() = default;

// Linear search with letter case ignored: "cpf" finds "CPF". Where two fields share a name, the
// lowest position wins.
int ExportRows::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// The search read again from the engine, one row at a time.
class EngineRows final : public ExportRows {
public:
    explicit EngineRows(const Dataset &statement)
        : m_connectionName(statement.connectionName()), m_cursor(statement)
    {
    }

    QString connectionName() const override { return m_connectionName; }
    int fieldCount() const override { return m_cursor.fieldCount(); }
    const Field &field(int index) const override { return m_cursor.field(index); }
    bool next() override { return m_cursor.next(); }
    bool isNull(int index) const override { return m_cursor.isNull(index); }
    QVariant value(int index) const override { return m_cursor.value(index); }
    QByteArrayView utf8(int index) const override { return m_cursor.utf8(index); }

private:
    QString m_connectionName;
    Cursor m_cursor;
};

} // namespace

std::unique_ptr<ExportRows> exportRows(const Dataset &statement)
{
    return std::make_unique<EngineRows>(statement);
}

} // namespace vellacor::exporting
