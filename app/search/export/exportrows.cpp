#include "exportrows.h"

#include "textforms.h"

#include <vector>

namespace vellacor::exporting {

ExportRows::~ExportRows() = default;

int ExportRows::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// The rows an open dataset holds, walked without moving its current row.
class HeldRows final : public ExportRows {
public:
    explicit HeldRows(const Dataset &rows) : m_rows(rows), m_texts(size_t(rows.fieldCount())) {}

    QString connectionName() const override { return m_rows.connectionName(); }
    int fieldCount() const override { return m_rows.fieldCount(); }
    const Field &field(int index) const override { return m_rows.field(index); }
    bool next() override
    {
        if (m_row + 1 >= m_rows.rowCount())
            return false;
        ++m_row;
        for (Text &t : m_texts)
            t.made = false;
        return true;
    }
    bool isNull(int index) const override { return value(index).isNull(); }
    QVariant value(int index) const override { return m_rows.valueAt(m_row, index); }
    QByteArrayView utf8(int index) const override
    {
        Text &t = m_texts[size_t(index)];
        if (!t.made) {
            t.bytes = text::fromValue(value(index), field(index).type).toUtf8();
            t.made = true;
        }
        return t.bytes;
    }

private:
    struct Text {
        QByteArray bytes;
        bool made = false;
    };
    const Dataset &m_rows;
    int m_row = -1;
    mutable std::vector<Text> m_texts;
};

} // namespace

std::unique_ptr<ExportRows> exportRows(const Dataset &statement)
{
    if (!statement.isOpen())
        throw DbError(QStringLiteral("A pesquisa não está aberta."));
    return std::make_unique<HeldRows>(statement);
}

} // namespace vellacor::exporting
