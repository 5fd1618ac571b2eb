/*
 * Reads a search block by block and keeps the blocks used last, so that a grid can look anywhere
 * in a large result. open() reads the first block and learns the fields; value() finds the block
 * of a row and reads it if it is not held; count() runs a separate statement for the total. Until
 * that count, only the first block's rows can be reached, unless that block was short and so gave
 * the total itself. One reader dataset serves all blocks and is closed after each read.
 */
#include "resultwindow.h"

#include "dberror.h"
#include "searchindex.h"

#include <utility>

namespace vellacor::search {

namespace {

// These names must match the placeholders written into the SQL of blockStatement().
const QString limitInput = QStringLiteral("LIMITE");
const QString offsetInput = QStringLiteral("DESLOCAMENTO");

// The search's statement limited to the rows of one block.
SearchStatement blockStatement(SearchStatement s, Dialect dialect)
{
    s.sql += dialect == Dialect::Oracle ? QStringLiteral("\nOFFSET :DESLOCAMENTO ROWS FETCH NEXT :LIMITE ROWS ONLY")
                                        : QStringLiteral("\nLIMIT :LIMITE OFFSET :DESLOCAMENTO");
    return s;
}

} // namespace

ResultWindow::ResultWindow(QString connectionName, int blockRows, int blocksHeld)
    : m_connectionName(std::move(connectionName)), m_blockRows(std::max(1, blockRows)),
      m_maxBlocks(std::max(1, blocksHeld)), m_reader(m_connectionName)
{
    m_reader.setParamType(limitInput, FieldType::Integer);
    m_reader.setParamType(offsetInput, FieldType::Integer);
}

ResultWindow::~ResultWindow() = default;

void ResultWindow::open(const SearchChoice &choice)
{
    // Closing first and setting m_open last means that an exception on the way leaves the window
    // closed.
    close();
    if (!choice.name.trimmed().isEmpty())
        searchindex::catchUp(m_connectionName, searchindex::queueWorthCatchingUp);
    m_choice = choice;
    m_statement = searchStatement(choice, m_reader.dialect());
    prepare(m_reader, blockStatement(m_statement, m_reader.dialect()));
    Block first = read(0);
    m_fields = m_reader.fields();
    m_firstRows = int(first.rows.size());
    // A block of 200 that returns 37 rows is the whole result, so the count is 37. A full block
    // proves nothing, even if the result has exactly 200 rows, and count() is still needed.
    if (m_firstRows < m_blockRows)
        m_count = m_firstRows;  // the whole result is in sight
    m_blocks.append(std::move(first));
    m_open = true;
}

void ResultWindow::close()
{
    m_open = false;
    m_blocks.clear();
    m_fields.clear();
    m_count = -1;
    m_firstRows = 0;
    m_statement = {};
    m_reader.close();
}

int ResultWindow::rowCount() const
{
    if (!m_open)
        return 0;
    return isCounted() ? m_count : m_firstRows;
}

int ResultWindow::count()
{
    if (!m_open || isCounted())
        return rowCount();
    // A dataset of its own leaves m_reader prepared with the block statement for later reads.
    Dataset counter(m_connectionName);
    prepare(counter, countStatement(m_choice, counter.dialect()));
    counter.open();
    m_count = counter.isEmpty() ? 0 : counter.valueAt(0, 0).toInt();
    return m_count;
}

int ResultWindow::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultWindow::value(int row, int field)
{
    if (!m_open || row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size())
        return {};
    // With blocks of 200, row 450 belongs to the block starting at 400 and is its row 50.
    const Block &b = block(row - row % m_blockRows);
    const int at = row - b.first;
    // The block can be shorter than the count promised if rows were deleted since.
    return at < b.rows.size() ? b.rows[at].value(field) : QVariant();
}

const ResultWindow::Block &ResultWindow::block(int first)
{
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i].first == first) {
            // Moving the block to the front keeps the list in order of use, so the last one is the
            // one to drop. The reference returned holds only until the next call, which may
            // reorder the list.
            m_blocks.move(i, 0);
            return m_blocks.first();
        }
    }
    // Read before a block is dropped: if the read throws, the held blocks are unchanged.
    Block fresh = read(first);
    if (m_blocks.size() >= m_maxBlocks)
        m_blocks.removeLast();
    m_blocks.prepend(std::move(fresh));
    return m_blocks.first();
}

ResultWindow::Block ResultWindow::read(int first)
{
    m_reader.close();
    m_reader.setParam(limitInput, m_blockRows);
    m_reader.setParam(offsetInput, first);
    m_reader.open();
    Block b;
    b.first = first;
    b.rows.reserve(m_reader.rowCount());
    const int fields = m_reader.fieldCount();
    for (int r = 0; r < m_reader.rowCount(); ++r) {
        QVariantList values;
        values.reserve(fields);
        for (int f = 0; f < fields; ++f)
            values.append(m_reader.valueAt(r, f));
        b.rows.append(std::move(values));
    }
    m_reader.close();
    return b;
}

} // namespace vellacor::search
