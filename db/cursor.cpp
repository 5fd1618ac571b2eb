#include "cursor.h"

#include "connection.h"
#include "deadline.h"
#include "enginehandles.h"
#include "postgrestext.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace vellacor {

// ---------------------------------------------------------------- the common part

// Reads one engine's rows into cells: a text value as the engine's bytes
// where it has them, any other as the value the dataset would hold.
class Cursor::Reader {
public:
    virtual ~Reader() = default;
    // Fills the cells with the next row; false at the confirmed end; throws
    // DbError when the read fails.
    virtual bool fetch() = 0;

    struct Cell {
        enum class Kind { Null, Bytes, Value };
        Kind kind = Kind::Null;
        const char *data = nullptr;  // Bytes: valid until the next fetch
        qsizetype size = 0;
        QVariant value;             // Value: normalised for the field's type
        QByteArray text;            // Value: its display text, made when asked for
        bool hasText = false;
    };

    QList<Field> fields;
    QHash<QString, int> indexes;
    std::vector<Cell> cells;
    qint64 rows = 0;

protected:
    void describe(const Dataset &statement, const QString &column, FieldType engineType)
    {
        const Field f = statement.describedField(column, engineType);
        indexes.insert(f.name, int(fields.size()));
        fields.append(f);
        cells.resize(fields.size());
    }
    void setNull(int i) { cells[i].kind = Cell::Kind::Null; }
    void setBytes(int i, const char *data, qsizetype size)
    {
        Cell &c = cells[i];
        c.kind = Cell::Kind::Bytes;
        c.data = data;
        c.size = size;
    }
    // A value as the Qt driver would have read it; the dataset's reading
    // decides what is held.
    void setDriverValue(int i, const QVariant &raw) { setValue(i, Dataset::normalised(raw, fields[i].type)); }
    void setValue(int i, QVariant &&value)
    {
        Cell &c = cells[i];
        c.kind = Cell::Kind::Value;
        c.value = std::move(value);
        c.hasText = false;
    }
};

Cursor::~Cursor() = default;

int Cursor::fieldCount() const
{
    return int(m_reader->fields.size());
}

const Field &Cursor::field(int index) const
{
    return m_reader->fields.at(index);
}

int Cursor::fieldIndex(const QString &name) const
{
    return m_reader->indexes.value(name.toUpper(), -1);
}

bool Cursor::next()
{
    if (!m_reader->fetch())
        return false;
    ++m_reader->rows;
    return true;
}

qint64 Cursor::rowsRead() const
{
    return m_reader->rows;
}

bool Cursor::isNull(int index) const
{
    const Reader::Cell &c = m_reader->cells.at(index);
    switch (c.kind) {
    case Reader::Cell::Kind::Null: return true;
    case Reader::Cell::Kind::Bytes: return c.size == 0;  // empty text is no value, as in the dataset
    case Reader::Cell::Kind::Value: return c.value.isNull();
    }
    return true;
}

QVariant Cursor::value(int index) const
{
    const Reader::Cell &c = m_reader->cells.at(index);
    switch (c.kind) {
    case Reader::Cell::Kind::Null: return {};
    case Reader::Cell::Kind::Bytes: return c.size == 0 ? QVariant() : QVariant(QString::fromUtf8(c.data, c.size));
    case Reader::Cell::Kind::Value: return c.value;
    }
    return {};
}

QString Cursor::displayText(int index) const
{
    const Reader::Cell &c = m_reader->cells.at(index);
    switch (c.kind) {
    case Reader::Cell::Kind::Null: return {};
    case Reader::Cell::Kind::Bytes: return QString::fromUtf8(c.data, c.size);
    case Reader::Cell::Kind::Value: return text::fromValue(c.value, m_reader->fields.at(index).type);
    }
    return {};
}

namespace {

void appendNumber(QByteArray &out, long long v, int width = 0)
{
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
    for (qsizetype pad = width - (r.ptr - digits); pad > 0; --pad)
        out.append('0');
    out.append(digits, r.ptr - digits);
}

// The display text of a number or a date written straight into `out`, as
// text::fromValue writes it (pt-BR decimal comma, dd/MM/yyyy), without a
// QString on the way; false for a value it leaves to text::fromValue.
bool writeDisplayText(const QVariant &v, FieldType type, QByteArray &out)
{
    out.resize(0);
    switch (type) {
    case FieldType::Integer:
        appendNumber(out, v.toLongLong());
        return true;
    case FieldType::Float: {
        // The shortest digits that read back as the same number, then placed
        // around the decimal comma with zeros as needed: QLocale's fixed form.
        const double d = v.toDouble();
        if (!std::isfinite(d) || (d == 0 && std::signbit(d)))
            return false;
        char form[32];
        const std::to_chars_result r = std::to_chars(form, form + sizeof form, d, std::chars_format::scientific);
        if (r.ec != std::errc())
            return false;
        const std::string_view text(form, r.ptr - form);
        const size_t e = text.find('e');
        int exponent = 0;
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
        char digits[24];
        int count = 0;
        for (char c : text.substr(0, e))
            if (c >= '0' && c <= '9')
                digits[count++] = c;
        if (d < 0)
            out.append('-');
        if (exponent < 0) {
            out.append("0,");
            out.append(-exponent - 1, '0');
            out.append(digits, count);
        } else if (exponent + 1 >= count) {
            out.append(digits, count);
            out.append(exponent + 1 - count, '0');
        } else {
            out.append(digits, exponent + 1);
            out.append(',');
            out.append(digits + exponent + 1, count - exponent - 1);
        }
        return true;
    }
    case FieldType::Date: {
        const QDateTime dt = v.toDateTime();
        const QDate day = dt.date();
        if (!day.isValid() || day.year() < 1 || day.year() > 9999)
            return false;
        appendNumber(out, day.day(), 2);
        out.append('/');
        appendNumber(out, day.month(), 2);
        out.append('/');
        appendNumber(out, day.year(), 4);
        const QTime time = dt.time();
        if (time != QTime(0, 0)) {
            out.append(' ');
            appendNumber(out, time.hour(), 2);
            out.append(':');
            appendNumber(out, time.minute(), 2);
            out.append(':');
            appendNumber(out, time.second(), 2);
        }
        return true;
    }
    case FieldType::Text: return false;
    }
    return false;
}

} // namespace

QByteArrayView Cursor::utf8(int index) const
{
    Reader::Cell &c = m_reader->cells.at(index);
    switch (c.kind) {
    case Reader::Cell::Kind::Null: return {};
    case Reader::Cell::Kind::Bytes: return QByteArrayView(c.data, c.size);
    case Reader::Cell::Kind::Value:
        if (!c.hasText) {
            const FieldType type = m_reader->fields.at(index).type;
            if (c.value.isNull())
                c.text.resize(0);
            else if (!writeDisplayText(c.value, type, c.text))
                c.text = text::fromValue(c.value, type).toUtf8();
            c.hasText = true;
        }
        return QByteArrayView(c.text);
    }
    return {};
}

namespace {

// A statement that failed before its first row on a session found dead:
// the read may start once more on the reopened connection.
class StaleSession : public DbError {
public:
    using DbError::DbError;
};

// Throws the error for a statement that failed before its first row.
[[noreturn]] void failBeforeRows(const QString &message, const QString &connectionName, bool mayRunAgain)
{
    if (mayRunAgain && reopenIfLost(connectionName) && QSqlDatabase::database(connectionName, false).isOpen())
        throw StaleSession(message);
    throw DbError(message);
}

// ---------------------------------------------------------------- SQLite

class SqliteReader final : public Cursor::Reader {
public:
    SqliteReader(const Dataset &statement, sqlite3 *db) : m_db(db)
    {
        const QByteArray sql = positionalForm(statement.sql()).sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(errorMessage());
        const QVariantList values = statement.boundValues();
        for (int i = 0; i < values.size(); ++i)
            if (bind(i + 1, values[i]) != SQLITE_OK)
                throw DbError(errorMessage());
        // The first row is read now: a column the schema does not know takes
        // its type from it, as the Qt driver's does.
        m_pending = sqlite3_step(m_stmt);
        if (m_pending != SQLITE_ROW && m_pending != SQLITE_DONE)
            throw DbError(errorMessage());
        const int count = sqlite3_column_count(m_stmt);
        for (int i = 0; i < count; ++i)
            describe(statement, QString::fromUtf8(sqlite3_column_name(m_stmt, i)).remove(u'"'), engineType(i));
    }
    ~SqliteReader() override { sqlite3_finalize(m_stmt); }

    bool fetch() override
    {
        const int step = m_pending ? std::exchange(m_pending, 0) : sqlite3_step(m_stmt);
        if (step == SQLITE_DONE)
            return false;
        if (step != SQLITE_ROW)
            throw DbError(QStringLiteral("A leitura do banco de dados foi interrompida antes do fim.\nErro: ")
                          + errorMessage());
        for (int i = 0; i < int(fields.size()); ++i)
            read(i);
        return true;
    }

private:
    QString errorMessage() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    int bind(int at, const QVariant &v)
    {
        if (v.isNull())
            return sqlite3_bind_null(m_stmt, at);
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            return sqlite3_bind_int64(m_stmt, at, v.toLongLong());
        case QMetaType::Double: return sqlite3_bind_double(m_stmt, at, v.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return sqlite3_bind_blob(m_stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            return sqlite3_bind_text(m_stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }

    // The column's type as the Qt driver names it: by its declared type,
    // or by the first row's value when it has none.
    FieldType engineType(int i) const
    {
        const QString declared = QString::fromUtf8(sqlite3_column_decltype(m_stmt, i)).toLower();
        if (!declared.isEmpty()) {
            if (declared == u"integer" || declared == u"int")
                return FieldType::Integer;
            if (declared == u"double" || declared == u"float" || declared == u"real" || declared.startsWith(u"numeric"))
                return FieldType::Float;
            return FieldType::Text;
        }
        switch (m_pending == SQLITE_ROW ? sqlite3_column_type(m_stmt, i) : SQLITE_NULL) {
        case SQLITE_INTEGER: return FieldType::Integer;
        case SQLITE_FLOAT: return FieldType::Float;
        default: return FieldType::Text;
        }
    }

    void read(int i)
    {
        const int type = sqlite3_column_type(m_stmt, i);
        if (type == SQLITE_NULL) {
            setNull(i);
            return;
        }
        const bool text = fields[i].type == FieldType::Text;
        if (text && (type == SQLITE_TEXT || type == SQLITE_INTEGER)) {
            // Whole numbers read as text in the driver's own decimal form.
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            setBytes(i, data, sqlite3_column_bytes(m_stmt, i));
            return;
        }
        switch (type) {
        case SQLITE_INTEGER: setDriverValue(i, QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)))); break;
        case SQLITE_FLOAT: setDriverValue(i, QVariant(sqlite3_column_double(m_stmt, i))); break;
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
            if (text)
                setBytes(i, data, sqlite3_column_bytes(m_stmt, i));
            else
                setDriverValue(i, QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, i))));
            break;
        }
        default: {
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            const int size = sqlite3_column_bytes(m_stmt, i);
            // A date in the stored form is read without a text made of it first.
            QVariant date = fields[i].type == FieldType::Date ? sentDateTime(QByteArrayView(data, size)) : QVariant();
            if (date.isNull())
                setDriverValue(i, QVariant(QString::fromUtf8(data, size)));
            else
                setValue(i, std::move(date));
        }
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_pending = 0;  // the first step's result, until fetch() hands it over
};

// ---------------------------------------------------------------- PostgreSQL

// Type numbers of PostgreSQL's own types, as its catalogue has them.
enum PostgresType : Oid {
    BoolType = 16, ByteaType = 17, Int8Type = 20, Int2Type = 21, Int4Type = 23, OidType = 26,
    Float4Type = 700, Float8Type = 701, DateType = 1082, TimeType = 1083, TimestampType = 1114,
    TimestampTzType = 1184, TimeTzType = 1266, NumericType = 1700,
};

// The value type the Qt driver gives a column of this type.
QMetaType driverType(Oid type)
{
    switch (type) {
    case BoolType: return QMetaType::fromType<bool>();
    case Int8Type: return QMetaType::fromType<qlonglong>();
    case Int2Type:
    case Int4Type:
    case OidType: return QMetaType::fromType<int>();
    case NumericType:
    case Float4Type:
    case Float8Type: return QMetaType::fromType<double>();
    case DateType: return QMetaType::fromType<QDate>();
    case TimeType:
    case TimeTzType: return QMetaType::fromType<QTime>();
    case TimestampType:
    case TimestampTzType: return QMetaType::fromType<QDateTime>();
    case ByteaType: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

// A value in PostgreSQL's text as the Qt driver reads it.
QVariant driverValue(Oid type, const char *text, int size)
{
    const QByteArray bytes = QByteArray::fromRawData(text, size);
    switch (type) {
    case BoolType: return QVariant(size > 0 && text[0] == 't');
    case Int8Type: return QVariant(bytes.toLongLong());
    case Int2Type:
    case Int4Type:
    case OidType: return QVariant(bytes.toInt());
    case NumericType: return QVariant(QString::fromLatin1(bytes));  // the driver keeps a decimal's digits
    case Float4Type:
    case Float8Type: {
        bool ok = false;
        const double v = bytes.toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case DateType: return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case TimeType:
    case TimeTzType: return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case TimestampType:
    case TimestampTzType: {
        QString moment = QString::fromLatin1(bytes);
        if (moment.size() < 10)
            return QVariant(QDateTime());
        const QChar sign = moment[moment.size() - 3];
        if (sign == u'-' || sign == u'+')
            moment += QStringLiteral(":00");
        return QVariant(QDateTime::fromString(moment, Qt::ISODate).toLocalTime());
    }
    case ByteaType: {
        size_t length = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(length));
        PQfreemem(raw);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(bytes));
    }
}

struct PgResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// The statement runs once, its rows streamed one by one (libpq's single-row
// mode), so the server plans it as any query (in parallel where it can) and
// sends rows as it makes them. The session's statement timeout would count
// the time the caller takes over the rows too, so inside the read's own
// transaction it is lifted for this statement: the client's deadline bounds
// every wait for the server instead (for the first row as for each after).
class PostgresReader final : public Cursor::Reader {
public:
    PostgresReader(const Dataset &statement, bool mayRunAgain) : m_connectionName(statement.connectionName())
    {
        m_generation = connectionGeneration(m_connectionName);
        m_conn = settledPostgresHandle(QSqlDatabase::database(m_connectionName, false));
        if (!m_conn)
            failBeforeRows(QStringLiteral("A conexão com o banco de dados não está aberta."), m_connectionName, mayRunAgain);
        m_ownTransaction = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        if (m_ownTransaction)
            begin(mayRunAgain);
        const QByteArray sql = positionalForm(statement.sql(), true).sql.toUtf8();
        QString failure;
        if (!send(sql, statement.boundValues(), &failure, true))
            giveUp(failure, mayRunAgain);
        m_streaming = true;
        m_deadline = std::make_unique<ServerDeadline>(m_connectionName);
        // The first answer tells the columns, with the first row or none.
        m_row.reset(nextResult());
        const ExecStatusType status = PQresultStatus(m_row.get());
        if (!m_row || (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK))
            giveUp(failureOf(m_row.get()), mayRunAgain && !m_deadline->expired());
        m_pending = status == PGRES_SINGLE_TUPLE;
        if (!m_pending)
            endOfRows();
        for (int i = 0; i < PQnfields(m_row.get()); ++i) {
            const Oid type = PQftype(m_row.get(), i);
            m_types.push_back(type);
            describe(statement, QString::fromUtf8(PQfname(m_row.get(), i)), Dataset::engineFieldType(driverType(type)));
            // A text field straight from the engine's bytes where the driver
            // would have made a text of them too.
            m_bytes.push_back(fields.last().type == FieldType::Text && driverType(type) == QMetaType::fromType<QString>());
        }
    }

    ~PostgresReader() override { finish(); }

    bool fetch() override
    {
        if (!std::exchange(m_pending, false)) {
            if (!m_streaming)
                return false;
            m_row.reset(nextResult());
            switch (PQresultStatus(m_row.get())) {
            case PGRES_SINGLE_TUPLE: break;
            case PGRES_TUPLES_OK:
                if (m_row) {  // the end, confirmed by the server
                    endOfRows();
                    return false;
                }
                [[fallthrough]];
            default: {
                const QString failure = failureOf(m_row.get());
                finish();
                throw DbError(cutReadText(failure, m_connectionName));  // reopens the session if it was lost
            }
            }
        }
        PGresult *r = m_row.get();
        for (int i = 0; i < int(fields.size()); ++i) {
            if (PQgetisnull(r, 0, i)) {
                setNull(i);
                continue;
            }
            const char *text = PQgetvalue(r, 0, i);
            const int size = PQgetlength(r, 0, i);
            if (m_bytes[i]) {
                setBytes(i, text, size);
            } else if (fields[i].type == FieldType::Date) {
                // The stored form is read as the dataset reads it, without the driver's time zone.
                QVariant date = sentDateTime(QByteArrayView(text, size));
                if (date.isNull())
                    setDriverValue(i, driverValue(m_types[i], text, size));
                else
                    setValue(i, std::move(date));
            } else {
                setDriverValue(i, driverValue(m_types[i], text, size));
            }
        }
        return true;
    }

private:
    void begin(bool mayRunAgain)
    {
        QString failure;
        bool expired = false;
        if (send("BEGIN READ ONLY", {}, &failure) && collect(&failure, &expired))
            if (send("SET LOCAL statement_timeout = 0", {}, &failure) && collect(&failure, &expired))
                return;
        giveUp(failure, mayRunAgain && !expired);  // a server silent past its deadline is not asked again
    }

    // True while the read's session is the connection's: one reopened since
    // (another statement found it lost) no longer runs the statement, and
    // its libpq connection is gone.
    bool sessionKept()
    {
        if (m_conn && connectionGeneration(m_connectionName) != m_generation)
            m_conn = nullptr;
        return m_conn != nullptr;
    }

    // Sends a statement without waiting; false, with the failure's message,
    // when it cannot be sent. A statement to stream is sent in single-row mode.
    bool send(const QByteArray &sql, const QVariantList &values, QString *failure, bool streamed = false)
    {
        if (!sessionKept()) {
            *failure = QStringLiteral("A conexão com o banco de dados foi refeita durante a leitura.");
            return false;
        }
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
        std::vector<Oid> types;
        for (const QVariant &v : values) {
            types.push_back(parameterType(v));
            texts.push_back(v.isNull() ? QByteArray() : parameterText(v));
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            pointers.push_back(values[i].isNull() ? nullptr : texts[i].constData());
        if (PQsendQueryParams(m_conn, sql.constData(), int(values.size()), types.data(), pointers.data(), nullptr,
                              nullptr, 0)
            && (!streamed || PQsetSingleRowMode(m_conn)))
            return true;
        *failure = plainMessage(QString::fromUtf8(PQerrorMessage(m_conn)));
        return false;
    }

    // Waits for a statement of the read's own (not the streamed one) to end.
    bool collect(QString *failure, bool *expired)
    {
        const ServerDeadline deadline(m_connectionName);
        PgResult result(PQgetResult(m_conn));
        while (PGresult *after = PQgetResult(m_conn))
            PQclear(after);
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            return true;
        *expired = deadline.expired();
        *failure = *expired ? ServerDeadline::message(m_connectionName) : failureOf(result.get());
        return false;
    }

    // The next answer of the streamed statement; the deadline runs only
    // while libpq has to wait for the server. Null when another statement
    // on the connection took the answers, or the session is gone.
    PGresult *nextResult()
    {
        if (!sessionKept())
            return nullptr;
        if (!PQisBusy(m_conn))
            return PQgetResult(m_conn);
        m_deadline->resume();
        PGresult *r = PQgetResult(m_conn);
        m_deadline->pause();
        return r;
    }

    QString failureOf(const PGresult *result) const
    {
        if (m_deadline && m_deadline->expired())
            return ServerDeadline::message(m_connectionName);
        if (!m_conn)
            return QStringLiteral("A conexão com o banco de dados foi refeita durante a leitura.");
        if (!result)  // another statement on the connection took the answers
            return QStringLiteral("Outra instrução usou a conexão com o banco de dados durante a leitura.");
        return plainMessage(QString::fromUtf8(PQresultErrorMessage(result)));
    }

    // The last row is in: the statement's end is read, and the connection
    // is free again.
    void endOfRows()
    {
        while (PGresult *after = nextResult())
            PQclear(after);
        m_streaming = false;
        finish();
    }

    [[noreturn]] void giveUp(const QString &failure, bool mayRunAgain)
    {
        finish();
        failBeforeRows(failure, m_connectionName, mayRunAgain);
    }

    // Ends the read and its transaction; a failure here loses nothing. A
    // statement still streaming is cut off with its connection when the
    // transaction is the read's own (reading the rest would take as long as
    // the rest), and read to its end inside the caller's transaction, which
    // must survive; the connection is opened again once it is cut.
    void finish()
    {
        m_deadline.reset();
        if (!sessionKept())
            return;
        bool cut = false;
        if (m_streaming) {
            m_streaming = false;
            if (m_ownTransaction && PQstatus(m_conn) == CONNECTION_OK) {
                ServerDeadline::cutSocket(qintptr(PQsocket(m_conn)));
                cut = true;
            }
            const ServerDeadline deadline(m_connectionName);
            while (PGresult *left = PQgetResult(m_conn))
                PQclear(left);
        }
        if (!cut && m_ownTransaction && PQstatus(m_conn) == CONNECTION_OK
            && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            QString failure;
            bool expired = false;
            if (send("ROLLBACK", {}, &failure))  // it only read
                collect(&failure, &expired);
        }
        m_ownTransaction = false;
        m_conn = nullptr;
        if (cut)
            reopenIfLost(m_connectionName);
    }

    static Oid parameterType(const QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong: return Int8Type;
        case QMetaType::Double: return Float8Type;
        case QMetaType::QDateTime: return TimestampType;
        case QMetaType::QDate: return DateType;
        case QMetaType::Bool: return BoolType;
        default: return 0;  // as a quoted literal: its type from where it stands
        }
    }

    static QByteArray parameterText(const QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
        case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
        case QMetaType::Bool: return v.toBool() ? "true" : "false";
        default: return v.toString().toUtf8();
        }
    }

    QString m_connectionName;
    int m_generation = 0;       // of the session the read runs on
    PGconn *m_conn = nullptr;   // null once the read is over
    bool m_ownTransaction = false;
    bool m_streaming = false;   // the statement's answers are still coming
    bool m_pending = false;     // m_row holds a row not handed over yet
    std::unique_ptr<ServerDeadline> m_deadline;
    PgResult m_row;             // the current row (single-row mode)
    std::vector<Oid> m_types;
    std::vector<bool> m_bytes;
};

// ---------------------------------------------------------------- any other engine

class QtReader final : public Cursor::Reader {
public:
    explicit QtReader(const Dataset &statement)
        : m_connectionName(statement.connectionName()), m_query(QSqlDatabase::database(m_connectionName, false))
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(positionalForm(statement.sql()).sql))
            throw DbError(errorText(m_query));
        const QVariantList values = statement.boundValues();
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec())
            throw DbError(errorText(m_query));
        const QSqlRecord record = m_query.record();
        for (int i = 0; i < record.count(); ++i)
            describe(statement, record.fieldName(i), Dataset::engineFieldType(record.field(i).metaType()));
    }

    bool fetch() override
    {
        if (!m_query.next()) {
            if (m_query.lastError().isValid())
                throw DbError(cutReadText(errorText(m_query), m_connectionName));
            return false;
        }
        for (int i = 0; i < int(fields.size()); ++i)
            setDriverValue(i, m_query.value(i));
        return true;
    }

private:
    QString m_connectionName;
    QSqlQuery m_query;
};

std::unique_ptr<Cursor::Reader> readerFor(const Dataset &statement, bool mayRunAgain)
{
    const QSqlDatabase db = QSqlDatabase::database(statement.connectionName(), false);
    if (sqlite3 *lite = sqliteHandle(db))
        return std::make_unique<SqliteReader>(statement, lite);
    if (statement.dialect() == Dialect::PostgreSql)
        return std::make_unique<PostgresReader>(statement, mayRunAgain);
    return std::make_unique<QtReader>(statement);
}

} // namespace

Cursor::Cursor(const Dataset &statement)
{
    // Work of an open transaction dies with its session: a read inside one
    // fails rather than run on without it.
    const bool mayRunAgain = !insideTransaction(QSqlDatabase::database(statement.connectionName(), false));
    try {
        m_reader = readerFor(statement, mayRunAgain);
    } catch (const StaleSession &) {
        m_reader = readerFor(statement, false);
    }
}

} // namespace vellacor
