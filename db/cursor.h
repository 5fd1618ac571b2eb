#pragma once
// A forward-only read of a statement's rows straight from the engine, for
// lists too long to hold (exports, the rows of a print): each row is handed
// over as it arrives and is gone at the next; nothing piles up.
//
//     Dataset search(connectionName);
//     search::prepareSearch(search, choice);  // statement and inputs; not opened
//     Cursor rows(search);                     // runs it; the fields are known from here
//     while (rows.next())
//         write(rows.utf8(0), rows.displayText(1));
//
// The fields are described as the dataset describes them (types and widths
// from the schema, the dataset's display names), and every value reads as
// the dataset would give it after its own reading: value() as
// Dataset::value, displayText() as Dataset::displayText, utf8() the same
// text in UTF-8. A writer moved from the dataset onto a cursor writes the
// same bytes.
//
// Whole or nothing: next() answers false only once the engine has confirmed
// the end of the result. A read that fails or is cut short (the connection
// lost, a server silent past its deadline, an error the engine meets on a
// later row) throws DbError from next(); the rows handed over until then are
// no whole result, and the caller drops what it made of them. A statement
// that fails before its first row, on a session the server had dropped, runs
// once more on the reopened connection, as the dataset's look-ups do.
//
// How each engine is read:
//  - SQLite: sqlite3_step on the Qt driver's own handle; text values are the
//    engine's UTF-8 bytes, with no QString or QVariant made for them.
//  - PostgreSQL: the statement on the driver's own libpq connection, its
//    rows streamed one by one (single-row mode) as the server makes them,
//    planned as any query (in parallel where the server can). It runs in a
//    read-only transaction of its own, where the session's statement timeout
//    is lifted for it, since that would count the caller's time over the
//    rows too: the client's deadline (see ServerDeadline) bounds every wait
//    for the server instead, for the first row as for each one after, so a
//    long export is never stopped for its length and a silent server still
//    is. Inside a transaction the caller opened it runs there, under the
//    session's statement timeout.
//  - Oracle and any other engine: the plain Qt query, forward only.
//
// While a cursor reads, its connection runs no other statement: one that
// does takes the rest of the answer with it (a write is refused outright),
// and the read ends with an error, never with a short result. Once next()
// has answered false the connection is free again. The cursor must not
// outlive its connection; destroying it before the end gives the read up
// (on PostgreSQL by cutting the connection, which is then opened again).

#include "dataset.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>

namespace vellacor {

class Cursor {
public:
    // Runs the statement of `statement` (a dataset that need not be open)
    // with its inputs; throws DbError when the statement fails.
    explicit Cursor(const Dataset &statement);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    int fieldCount() const;
    const Field &field(int index) const;
    int fieldIndex(const QString &name) const;  // -1 when there is none

    // Moves to the next row: true with a row, false at the confirmed end.
    // Throws DbError when the read fails or is cut short.
    bool next();
    // Rows handed over so far.
    qint64 rowsRead() const;

    // The current row's values, valid until the next call of next().
    bool isNull(int index) const;
    QVariant value(int index) const;
    QString displayText(int index) const;
    // The display text in UTF-8: for a text value the engine's own bytes.
    QByteArrayView utf8(int index) const;

    class Reader;

private:
    std::unique_ptr<Reader> m_reader;
};

} // namespace vellacor
