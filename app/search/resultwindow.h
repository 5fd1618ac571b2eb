#pragma once
// The rows of a search as the grid shows them: read from the engine a block
// at a time, where the grid looks, with the count of every row the search
// finds from a count of its own. Only a few blocks are held, the ones looked
// at last, so what a search of a million candidates costs in memory is what
// is shown and a window around it. Each block is one short statement (the
// search, limited to its rows), so no read stays open on the connection
// between two looks, and another desk's writes are never held up.
//
// The search orders its rows completely (its orderings end with the unique
// key), so a block read later takes up exactly where the one before ended,
// as long as nobody changed the rows in between.

#include "dataset.h"
#include "searchstatement.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace vellacor::search {

class ResultWindow {
public:
    explicit ResultWindow(QString connectionName, int blockRows = 200, int blocksHeld = 8);
    ~ResultWindow();
    ResultWindow(const ResultWindow &) = delete;
    ResultWindow &operator=(const ResultWindow &) = delete;

    // Runs the search for its first block; the count follows with count().
    // Throws DbError, and the window is then closed.
    void open(const SearchChoice &choice);
    void close();
    bool isOpen() const { return m_open; }

    // The statement of the open search with its inputs.
    const SearchStatement &statement() const { return m_statement; }

    // The rows known: every row the search finds once counted, the first
    // block's rows until then.
    int rowCount() const;
    bool isCounted() const { return m_count >= 0; }
    // Counts the rows the search finds, with one statement; throws DbError.
    int count();

    const QList<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;

    // A row's value (as the dataset gives it), its block read when it is not
    // held, in place of the block looked at longest ago. Null beyond the
    // rows there are (some deleted since the count). Throws DbError.
    QVariant value(int row, int field);

    int blockRows() const { return m_blockRows; }
    int blocksHeld() const { return int(m_blocks.size()); }

private:
    struct Block {
        int first = 0;
        QList<QVariantList> rows;
    };
    const Block &block(int first);
    Block read(int first);

    QString m_connectionName;
    int m_blockRows;
    int m_maxBlocks;
    bool m_open = false;
    SearchChoice m_choice;
    SearchStatement m_statement;
    QList<Field> m_fields;
    int m_count = -1;     // -1 until counted
    int m_firstRows = 0;  // the first block's rows
    QList<Block> m_blocks;  // the one looked at last first
    Dataset m_reader;     // the search limited to a block
};

} // namespace vellacor::search
