#include "dataset.h"

#include "postgrestext.h"

#include "connection.h"
#include "deadline.h"
#include "enginehandles.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vellacor {

// ---------------------------------------------------------------- typed texts

namespace {

// A typed text read for a field; throws DbError when it cannot be read.
QVariant typedValue(const QString &input, const Field &f)
{
    const std::optional<QVariant> v = text::toValue(input, f.type);
    if (!v)
        throw DbError(text::unreadableMessage(input, f.type, f.name));
    return *v;
}

} // namespace

// ---------------------------------------------------------------- row view

QVariant RowView::value(const QString &field) const
{
    const int i = m_ds.fieldIndex(field);
    return i >= 0 && i < m_values.size() ? m_values.at(i) : QVariant();
}

// ---------------------------------------------------------------- statement cache

// Prepared statements kept while their text stays the same, so a dataset that
// is closed and reopened with the same statement (and the posts it makes) does
// not prepare again.
struct Dataset::PreparedCache {
    explicit PreparedCache(const QString &connection) : connectionName(connection) {}

    // The prepared statement, or null with the failure's message (and
    // whether the server's deadline ended it) when it cannot be prepared.
    QSqlQuery *query(const QString &sql, QString *failure, bool *expired)
    {
        // Statements prepared on a session that was lost and reopened are gone.
        if (generation != connectionGeneration(connectionName)) {
            queries.clear();
            generation = connectionGeneration(connectionName);
        }
        auto it = queries.find(sql);
        if (it == queries.end()) {
            if (queries.size() > 16)
                queries.clear();
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            if (!db.isOpen())
                reopenIfLost(connectionName);  // left closed when the server was away
            if (!db.isOpen()) {
                const QString reason = plainMessage(db.lastError().text());
                *failure = reason.isEmpty() ? QStringLiteral("A conexão com o banco de dados não está aberta.") : reason;
                *expired = false;
                return nullptr;
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            bool prepared = false;
            {
                const ServerDeadline deadline(connectionName);
                prepared = q.prepare(sql);
                *expired = deadline.expired();
            }
            if (!prepared) {
                *failure = *expired ? ServerDeadline::message(connectionName) : errorText(q);
                return nullptr;
            }
            it = queries.insert(sql, q);
        }
        return &it.value();
    }
    void clear() { queries.clear(); }

    QString connectionName;
    int generation = 0;
    QHash<QString, QSqlQuery> queries;
};

// ---------------------------------------------------------------- dataset

// The statement with every :NAME outside quoted literals and comments turned
// into a positional "?", and the names in the order they stand (a name used
// twice appears twice). Binding by position spares the drivers their own
// search by name, which grows with the square of the inputs: the import's
// final view binds thousands.
PositionalStatement positionalForm(const QString &sql, bool numbered)
{
    PositionalStatement out;
    out.sql.reserve(sql.size());
    bool inQuote = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == '\'') {
            inQuote = !inQuote;
        } else if (!inQuote && c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            out.sql += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
            continue;
        } else if (!inQuote && c == ':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            if (numbered)
                out.sql += QLatin1Char('$') + QString::number(out.names.size());
            else
                out.sql += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

namespace {

// Stored dates and times carry no time zone: they are held as UTC values
// with the stored day and time (the form the PostgreSQL driver reads them
// in), so no value needs a time-zone look-up and a day whose local clocks
// skip midnight stays valid.
QDateTime wallClock(const QDateTime &dt)
{
    return dt.timeSpec() == Qt::UTC ? dt : QDateTime(dt.date(), dt.time(), Qt::UTC);
}

FieldType fieldTypeOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::FixedText:
    case ColumnKind::LongText: return FieldType::Text;
    case ColumnKind::Number: return FieldType::Float;
    case ColumnKind::Integer: return FieldType::Integer;
    case ColumnKind::Date: return FieldType::Date;
    }
    return FieldType::Text;
}

const ColumnDef *schemaColumn(const QString &name, const TableDef *preferred)
{
    if (preferred)
        if (const ColumnDef *c = preferred->column(name))
            return c;
    for (const TableDef &t : schema::tables())
        if (const ColumnDef *c = t.column(name))
            return c;
    return nullptr;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

Dataset::Dataset(const QString &connectionName, QObject *parent)
    : QObject(parent),
      m_connectionName(connectionName),
      m_dialect(vellacor::dialectOf(connectionName)),
      m_cache(std::make_unique<PreparedCache>(connectionName))
{
}

Dataset::~Dataset() = default;

QString Dataset::notEditingMessage()
{
    return QStringLiteral("O registro não está em edição.");
}

QString Dataset::editingMessage()
{
    return QStringLiteral("O registro está em edição: grave ou cancele a alteração.");
}

QString Dataset::changedElsewhereMessage()
{
    return QStringLiteral("O registro foi alterado ou excluído em outra estação depois de lido; "
                          "pesquise-o novamente e refaça a alteração.");
}

void Dataset::setSql(const QString &sql)
{
    if (isOpen())
        throw DbError(QStringLiteral("A consulta não pode ser alterada enquanto está aberta."));
    m_sql = sql;
}

void Dataset::setUpdateTable(const QString &table)
{
    m_updateTable = table;
    m_table = schema::table(table);
    m_describedSql.clear();
    if (!m_table)
        throw DbError(QStringLiteral("Tabela desconhecida: %1").arg(table));
}

void Dataset::setParamType(const QString &name, FieldType type)
{
    m_paramTypes.insert(name.toUpper(), type);
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.toUpper(), value);
}

void Dataset::setCalculatedFields(const QStringList &names, Composer composer)
{
    m_calculatedNames = names;
    m_composer = std::move(composer);
    m_describedSql.clear();
}

void Dataset::setDisplayName(const QString &field, const QString &displayName)
{
    m_displayNames.insert(field.toUpper(), displayName);
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[i].displayName = displayName;
}

QVariant Dataset::paramValue(const QString &name) const
{
    const QVariant v = m_params.value(name.toUpper());
    const FieldType type = m_paramTypes.value(name.toUpper(), FieldType::Text);
    if (v.isNull() && type != FieldType::Text)
        return QVariant();
    switch (type) {
    case FieldType::Text: return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
    case FieldType::Integer: return v.toLongLong();
    case FieldType::Float: return v.toDouble();
    case FieldType::Date: return bindable(v, FieldType::Date);
    }
    return v;
}

QVariantList Dataset::boundValues() const
{
    QVariantList values;
    for (const QString &name : positionalForm(m_sql).names)
        values << paramValue(name);
    return values;
}

QVariant Dataset::bindable(const QVariant &v, FieldType type) const
{
    return bindableValue(v, type, m_dialect);
}

QVariant Dataset::bindableValue(const QVariant &v, FieldType type, Dialect dialect)
{
    if (v.isNull()) {
        switch (type) {
        case FieldType::Text: return QVariant(QMetaType::fromType<QString>());
        case FieldType::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case FieldType::Float: return QVariant(QMetaType::fromType<double>());
        case FieldType::Date:
            return dialect == Dialect::Sqlite ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(QMetaType::fromType<QDateTime>());
        }
    }
    if (type == FieldType::Date) {
        const QDateTime dt = wallClock(v.toDateTime());
        // SQLite has no date type: one fixed text form keeps comparisons exact.
        if (dialect == Dialect::Sqlite)
            return dt.toString("yyyy-MM-dd HH:mm:ss");
        return dt;
    }
    return v;
}

namespace {

// "yyyy-MM-dd HH:mm:ss" (or only the date), the form dates are stored in on
// SQLite, read without the general date parser: a list of many rows reads
// every date of every row.
template <typename Text>  // QStringView or QLatin1StringView
QDateTime storedDateTime(Text text)
{
    if (text.size() != 19 && text.size() != 10)
        return {};
    auto number = [&](qsizetype at, qsizetype len, bool *ok) {
        int v = 0;
        for (qsizetype i = at; i < at + len; ++i) {
            const char16_t c = char16_t(text[i].unicode());
            if (c < u'0' || c > u'9') {
                *ok = false;
                return 0;
            }
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    bool ok = text[4] == u'-' && text[7] == u'-';
    if (text.size() == 19)
        ok = ok && text[10] == u' ' && text[13] == u':' && text[16] == u':';
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time = text.size() == 19 ? QTime(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok)) : QTime(0, 0);
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QVariant sentDateTime(QByteArrayView sent)
{
    const QDateTime dt = storedDateTime(QLatin1StringView(sent));
    return dt.isValid() ? QVariant(dt) : QVariant();
}

QVariant Dataset::normalised(const QVariant &raw, FieldType type)
{
    if (raw.isNull())
        return {};
    switch (type) {
    case FieldType::Text: {
        const QString s = raw.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Integer: return raw.toLongLong();
    case FieldType::Float: return raw.toDouble();
    case FieldType::Date: {
        if (raw.metaType().id() == QMetaType::QDateTime)
            return wallClock(raw.toDateTime());
        if (raw.metaType().id() == QMetaType::QDate)
            return QDateTime(raw.toDate(), QTime(0, 0), Qt::UTC);
        QDateTime dt = storedDateTime(raw.toString());
        if (!dt.isValid())
            dt = wallClock(QDateTime::fromString(raw.toString(), Qt::ISODateWithMs));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(raw.toString(), Qt::ISODate), QTime(0, 0), Qt::UTC);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return raw;
}

Field Dataset::describedField(const QString &column, FieldType engineType) const
{
    const QString name = column.toUpper();
    const ColumnDef *col = m_table ? m_table->column(name) : nullptr;
    Field f;
    if (const ColumnDef *known = col ? col : schemaColumn(name, nullptr))
        f = schemaField(*known);
    else
        f.type = engineType;
    f.name = name;
    f.inTable = col != nullptr;
    f.displayName = m_displayNames.value(f.name, f.name);
    return f;
}

FieldType Dataset::engineFieldType(QMetaType engineType)
{
    switch (engineType.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FieldType::Date;
    default:
        return FieldType::Text;
    }
}

void Dataset::describeFields(const QSqlRecord &record)
{
    m_fields.clear();
    m_fieldIndex.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField sf = record.field(i);
        const Field f = describedField(sf.name(), engineFieldType(sf.metaType()));
        m_fieldIndex.insert(f.name, int(m_fields.size()));
        m_fields.append(f);
    }
    m_columnCount = int(m_fields.size());
    for (const QString &name : m_calculatedNames) {
        Field f;
        f.name = name.toUpper();
        f.displayName = m_displayNames.value(f.name, f.name);
        f.calculated = true;
        m_fieldIndex.insert(f.name, int(m_fields.size()));
        m_fields.append(f);
    }
}

// Composed fields are worked out when a row's composed value is first read:
// a dataset opened only to edit or to list never pays for them.
void Dataset::ensureComposed(int row) const
{
    if (row < 0 || row >= m_uncomposed.size() || !m_uncomposed[row])
        return;
    m_uncomposed[row] = false;
    QVariantList values = m_rows.row(row);
    composeRow(values);
    m_rows.set(row, values);
}

void Dataset::composeRow(QVariantList &row) const
{
    if (!m_composer)
        return;
    const QVariantList composed = m_composer(RowView(*this, row));
    for (int i = 0; i < m_calculatedNames.size(); ++i)
        row[m_columnCount + i] = i < composed.size() ? composed[i] : QVariant();
}

namespace {

// A statement that failed before any of its rows arrived because its session
// was found dead (the server restarted or dropped it): a read-only look-up
// may run once more on the reopened connection.
class SessionFoundDead : public DbError {
public:
    using DbError::DbError;
};

} // namespace

void Dataset::open()
{
    if (isOpen())
        return;
    if (m_positionalFor != m_sql) {
        m_positional = positionalForm(m_sql);
        m_positionalFor = m_sql;
    }
    // Work of an open transaction dies with its session: a look-up inside
    // one fails rather than run on without it.
    const bool mayRunAgain = !insideTransaction(QSqlDatabase::database(m_connectionName, false));
    try {
        readRows();
    } catch (const SessionFoundDead &e) {
        if (!mayRunAgain)
            throw DbError(e.message());
        readRows();
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_modified.clear();
    m_buffer.clear();
    m_state = State::Browse;
    emit opened();
    emit stateChanged(m_state);
    emit currentRowChanged(m_current);
}

// Runs the statement and reads every row; throws SessionFoundDead when the
// statement met a dead session before any row, DbError for any other
// failure, and for a read that ended before the engine said the result was
// complete (a cut read is never taken for a short result).
void Dataset::readRows()
{
    m_rows.clear();
    m_uncomposed.clear();
    QSqlQuery &q = query(m_positional.sql);
    for (qsizetype i = 0; i < m_positional.names.size(); ++i)
        q.bindValue(int(i), paramValue(m_positional.names[i]));
    const Ran ran = execWithin(q, m_connectionName);
    if (!ran.done)
        failStatement(failureText(q, m_connectionName, ran), ran.expired);
    // The same statement gives the same columns: describe them once.
    if (m_describedSql != m_sql || m_fields.isEmpty()) {
        describeFields(q.record());
        m_describedSql = m_sql;
    }

    const int total = fieldCount();
    {
        ServerDeadline deadline(m_connectionName);
        while (q.next()) {
            const PostgresText sent(q);
            QVariantList row;
            row.reserve(total);
            for (int i = 0; i < m_columnCount; ++i) {
                // Dates are read from PostgreSQL's text where it has the stored
                // form: the driver would look the time zone up for each.
                if (m_fields[i].type == FieldType::Date && sent.available()) {
                    const std::optional<QByteArrayView> text = sent.value(i);
                    QVariant date = text ? sentDateTime(*text) : QVariant();
                    row.append(text && date.isNull() ? normalised(q.value(i), m_fields[i].type) : std::move(date));
                    continue;
                }
                row.append(normalised(q.value(i), m_fields[i].type));
            }
            for (int i = m_columnCount; i < total; ++i)
                row.append(QVariant());
            m_rows.append(row);
            m_uncomposed.append(true);
            if ((m_rows.size() & 1023) == 0)
                deadline.renew();
        }
        // The end of the rows is the end of the result only when the engine
        // reported no error on the way.
        if (q.lastError().isValid() || deadline.expired()) {
            const QString reason = deadline.expired() ? ServerDeadline::message(m_connectionName) : errorText(q);
            m_rows.clear();
            m_uncomposed.clear();
            m_cache->clear();
            throw DbError(cutReadText(reason, m_connectionName));
        }
    }
    q.finish();
}

// The statement prepared on the connection; throws as readRows does.
QSqlQuery &Dataset::query(const QString &sql)
{
    QString failure;
    bool expired = false;
    if (QSqlQuery *q = m_cache->query(sql, &failure, &expired))
        return *q;
    failStatement(failure, expired);
}

// The statement of a save prepared on the connection; a save that cannot
// even be prepared fails as any save does, its session reopened if lost.
QSqlQuery &Dataset::saveQuery(const QString &sql)
{
    QString failure;
    bool expired = false;
    if (QSqlQuery *q = m_cache->query(sql, &failure, &expired))
        return *q;
    m_cache->clear();
    throw DbError(failedSaveText(failure, m_connectionName));
}

// Throws the error for a statement that failed before its rows: its
// session, when found dead, is opened again (its prepared statements are
// gone with it).
void Dataset::failStatement(const QString &message, bool deadlineExpired)
{
    m_cache->clear();
    if (reopenIfLost(m_connectionName) && !deadlineExpired
        && QSqlDatabase::database(m_connectionName, false).isOpen())
        throw SessionFoundDead(message);
    throw DbError(message);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    m_rows.clear();
    m_uncomposed.clear();
    m_buffer.clear();
    m_modified.clear();
    m_current = -1;
    m_state = State::Inactive;
    emit closed();
    emit stateChanged(m_state);
    emit currentRowChanged(m_current);
}

void Dataset::refresh()
{
    close();
    open();
}

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Dataset::setCurrentRow(int row)
{
    if (!isOpen() || row < 0 || row >= rowCount() || row == m_current)
        return;
    // A row being edited is left only through its own save or cancel: moving
    // (a grid click, a print looking up its record) must never post it.
    if (isEditing())
        return;
    m_current = row;
    emit currentRowChanged(row);
}

bool Dataset::next()
{
    if (m_current + 1 >= rowCount())
        return false;
    setCurrentRow(m_current + 1);
    return true;
}

bool Dataset::prior()
{
    if (m_current <= 0)
        return false;
    setCurrentRow(m_current - 1);
    return true;
}

int Dataset::findRow(const QString &fieldName, const QVariant &wanted, Qt::CaseSensitivity cs) const
{
    const int fi = fieldIndex(fieldName);
    if (fi < 0 || !isOpen())
        return -1;
    for (int r = 0; r < rowCount(); ++r) {
        if (fi >= m_columnCount)
            ensureComposed(r);
        const QVariant v = m_rows.value(r, fi);
        const bool match = (m_fields[fi].type == FieldType::Text || wanted.metaType().id() == QMetaType::QString)
                               ? (!v.isNull() && v.toString().compare(wanted.toString(), cs) == 0)
                               : sameValue(v, wanted);
        if (match)
            return r;
    }
    return -1;
}

bool Dataset::locate(const QString &fieldName, const QVariant &wanted, Qt::CaseSensitivity cs)
{
    const int r = findRow(fieldName, wanted, cs);
    if (r < 0)
        return false;
    setCurrentRow(r);
    return m_current == r;
}

const Field *Dataset::field(const QString &name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &m_fields[i];
}

int Dataset::fieldIndex(const QString &name) const
{
    // Names are nearly always written in capitals already: spare the copy.
    const auto exact = m_fieldIndex.constFind(name);
    if (exact != m_fieldIndex.constEnd())
        return *exact;
    return m_fieldIndex.value(name.toUpper(), -1);
}

QVariant Dataset::value(int index) const
{
    if (index < 0 || index >= fieldCount())
        return {};
    if (isEditing())
        return m_buffer.value(index);
    if (m_current < 0)
        return {};
    if (index >= m_columnCount)
        ensureComposed(m_current);
    return m_rows.value(m_current, index);
}

QVariant Dataset::value(const QString &name) const
{
    return value(fieldIndex(name));
}

QVariant Dataset::valueAt(int row, int index) const
{
    if (row < 0 || row >= rowCount() || index < 0 || index >= fieldCount())
        return {};
    if (row == m_current && isEditing())
        return m_buffer.value(index);
    if (index >= m_columnCount)
        ensureComposed(row);
    return m_rows.value(row, index);
}

QString Dataset::displayText(int index) const
{
    if (index < 0 || index >= fieldCount())
        return {};
    return text::fromValue(value(index), m_fields[index].type);
}

QString Dataset::displayText(const QString &name) const
{
    return displayText(fieldIndex(name));
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw DbError(notEditingMessage());
}

void Dataset::edit()
{
    if (!isOpen())
        throw DbError(QStringLiteral("A consulta não está aberta."));
    if (isEditing())
        return;
    if (!m_table)
        throw DbError(QStringLiteral("Esta consulta não pode ser alterada."));
    if (isEmpty()) {
        insert();
        return;
    }
    ensureComposed(m_current);
    m_buffer = m_rows.row(m_current);
    m_modified.clear();
    setState(State::Edit);
}

void Dataset::insert()
{
    if (!isOpen())
        throw DbError(QStringLiteral("A consulta não está aberta."));
    if (!m_table)
        throw DbError(QStringLiteral("Esta consulta não pode ser alterada."));
    if (isEditing())
        throw DbError(editingMessage());
    const int at = m_current < 0 ? 0 : m_current;
    QVariantList row;
    for (int i = 0; i < fieldCount(); ++i)
        row.append(QVariant());
    m_rows.insert(at, row);
    m_uncomposed.insert(at, false);
    m_current = at;
    m_buffer = row;
    m_modified.clear();
    setState(State::Insert);
    emit rowsInserted(at);
    emit currentRowChanged(at);
}

QVariant Dataset::storedValue(const Field &f, const QVariant &input)
{
    QVariant v;
    if (!input.isNull()) {
        if (input.metaType().id() == QMetaType::QString && f.type != FieldType::Text) {
            v = typedValue(input.toString(), f);
        } else {
            switch (f.type) {
            case FieldType::Text: {
                QString s = input.toString();
                if (f.width > 0 && s.size() > f.width)
                    s.truncate(f.width);  // longer text is cut to the column silently
                if (!s.isEmpty() && f.fixedWidth)
                    s = s.leftJustified(f.width, ' ');
                v = s.isEmpty() ? QVariant() : QVariant(s);  // empty text is stored as no value
                break;
            }
            case FieldType::Integer: v = input.toLongLong(); break;
            case FieldType::Float: v = input.toDouble(); break;
            case FieldType::Date:
                v = input.metaType().id() == QMetaType::QDate ? QVariant(QDateTime(input.toDate(), QTime(0, 0), Qt::UTC))
                                                              : QVariant(wallClock(input.toDateTime()));
                break;
            }
        }
    }
    return v;
}

Field Dataset::schemaField(const ColumnDef &column)
{
    Field f;
    f.name = column.name.toUpper();
    f.displayName = f.name;
    f.type = fieldTypeOf(column.kind);
    f.width = column.width;
    f.fixedWidth = column.kind == ColumnKind::FixedText;
    f.inTable = true;
    return f;
}

void Dataset::setValue(const QString &name, const QVariant &input)
{
    requireEditing();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
    const Field &f = m_fields[i];
    if (f.calculated || !f.inTable)
        throw DbError(QStringLiteral("O campo '%1' não pode ser alterado.").arg(f.name));

    const QVariant v = storedValue(f, input);
    if (sameValue(m_buffer[i], v) && m_buffer[i].metaType() == v.metaType())
        return;
    m_buffer[i] = v;
    m_modified.insert(i);
    emit valueChanged(i);
}

void Dataset::setText(const QString &name, const QString &textValue)
{
    const Field *f = field(name);
    if (!f)
        throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
    requireEditing();
    if (f->type == FieldType::Text)
        setValue(name, textValue);
    else
        setValue(name, typedValue(textValue, *f));
}

void Dataset::post()
{
    requireEditing();
    if (m_state == State::Insert)
        postInsert();
    else
        postUpdate();
    m_rows.set(m_current, m_buffer);
    m_uncomposed[m_current] = true;  // its composed fields follow the values just saved
    m_buffer.clear();
    m_modified.clear();
    setState(State::Browse);
    emit rowUpdated(m_current);
}

void Dataset::postInsert()
{
    QStringList columns, holders;
    QVariantList values;
    for (int i = 0; i < m_columnCount; ++i) {
        const Field &f = m_fields[i];
        if (!f.inTable)
            continue;
        columns << f.name;
        holders << QStringLiteral(":v%1").arg(i);
        values << bindable(m_buffer[i], f.type);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_updateTable, columns.join(", "), holders.join(", "));
    QSqlQuery &q = saveQuery(sql);
    for (int k = 0; k < holders.size(); ++k)
        q.bindValue(holders[k], values[k]);
    execSave(q, m_connectionName);
    q.finish();
}

// "This column still holds what was read", for the forms other programs
// store: empty text is read as no value; SQLite dates are texts in several
// forms (with a "T", a bare date, milliseconds) compared as the instants they
// name; PostgreSQL keeps microseconds where the driver reads milliseconds.
// The value read (`original`) is bound to `holder` unless it was no value.
Dataset::UnchangedCondition Dataset::unchangedCondition(const Field &f, const QVariant &original,
                                                        const QString &holder) const
{
    const QString &c = f.name;
    if (original.isNull()) {
        if (f.type == FieldType::Text)
            return {QStringLiteral("(%1 IS NULL OR %1 = '')").arg(c), std::nullopt};
        if (f.type == FieldType::Date && m_dialect == Dialect::Sqlite)  // or a text that is no date
            return {QStringLiteral("(%1 IS NULL OR julianday(%1) IS NULL)").arg(c), std::nullopt};
        return {QStringLiteral("%1 IS NULL").arg(c), std::nullopt};
    }
    if (f.type == FieldType::Date && m_dialect == Dialect::Sqlite)
        return {QStringLiteral("julianday(%1) = julianday(%2)").arg(c, holder),
                QVariant(original.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz"))};
    if (f.type == FieldType::Date && m_dialect == Dialect::PostgreSql)
        return {QStringLiteral("abs(extract(epoch from (%1 - %2))) < 0.001").arg(c, holder),
                bindable(original, f.type)};
    return {QStringLiteral("%1 = %2").arg(c, holder), bindable(original, f.type)};
}

void Dataset::postUpdate()
{
    if (m_modified.isEmpty())
        return;
    const QVariantList original = m_rows.row(m_current);
    QStringList sets, conditions;
    QList<std::pair<QString, QVariant>> binds;
    for (int i = 0; i < m_columnCount; ++i) {
        const Field &f = m_fields[i];
        if (!f.inTable)
            continue;
        if (m_modified.contains(i)) {
            sets << QStringLiteral("%1 = :s%2").arg(f.name).arg(i);
            binds.append({QStringLiteral(":s%1").arg(i), bindable(m_buffer[i], f.type)});
        }
        // The row is found by every column as it was read: a change made by
        // another workstation since then makes the update miss the row.
        const QString holder = QStringLiteral(":o%1").arg(i);
        const UnchangedCondition condition = unchangedCondition(f, original[i], holder);
        conditions << condition.sql;
        if (condition.bound)
            binds.append({holder, *condition.bound});
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_updateTable, sets.join(", "), conditions.join(" AND "));
    QSqlQuery &q = saveQuery(sql);
    for (const auto &[holder, v] : binds)
        q.bindValue(holder, v);
    execSave(q, m_connectionName);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw DbError(changedElsewhereMessage());
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        const int at = m_current;
        m_rows.removeAt(at);
        m_uncomposed.removeAt(at);
        m_buffer.clear();
        m_modified.clear();
        m_current = m_rows.isEmpty() ? -1 : std::min(at, rowCount() - 1);
        setState(State::Browse);
        emit rowsRemoved(at);
        emit currentRowChanged(m_current);
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_modified.clear();
        setState(State::Browse);
        emit rowUpdated(m_current);
        emit currentRowChanged(m_current);
    }
}

} // namespace vellacor
