// Reading the history and walking its chain.

#include "history.h"
#include "historyseal.h"

#include "connection.h"
#include "dberror.h"
#include "textforms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace vellacor::history {
namespace {

// The false keeps the lookup from opening a closed connection; a query on one fails in run()
// instead.
QSqlQuery forwardQuery(const QString &connectionName)
{
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    q.setForwardOnly(true);  // PostgreSQL hands the rows over one at a time
    return q;
}

// Binds by position, so the values must come in the order of the question marks in the text.
void run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        throw DbError(errorText(q));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(errorText(q));
}

// A moment as stored: a timestamp (PostgreSQL) or its text (SQLite).
QDateTime momentOf(const QVariant &v)
{
    // Keeps only the first 19 characters: "2024-05-01T10:20:30.250" is read as 2024-05-01
    // 10:20:30. Text of another shape gives an invalid moment.
    if (v.metaType().id() == QMetaType::QString)
        return QDateTime::fromString(v.toString().left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Rebuilding from date and time alone drops a zone the driver may have attached and keeps the
    // clock time as stored.
    const QDateTime t = v.toDateTime();
    return t.isValid() ? QDateTime(t.date(), t.time()) : QDateTime();
}

// A value of the changes as the column stores it: numbers as numbers, dates
// as their text with a blank between day and time on every engine.
QVariant storedValue(const QJsonValue &v, const ColumnDef *column)
{
    // An absent column and a JSON null both become an invalid variant, which displayText() shows
    // as empty text.
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isDouble()) {
        // A JSON number says nothing of the column's type, so the schema decides: 7 in an integer
        // column comes back as a whole number, elsewhere as a double.
        const double d = v.toDouble();
        if (column && column->kind == ColumnKind::Integer)
            return qlonglong(d);
        return d;
    }
    QString text = v.toVariant().toString();
    static const QRegularExpression isoMoment(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}"));
    // The pattern guarantees that position 10 is the T: "2024-05-01T08:30:00" becomes "2024-05-01
    // 08:30:00", the form displayText() parses.
    if (isoMoment.match(text).hasMatch())
        text[10] = QLatin1Char(' ');
    return text;
}

// The values stay as JSON here, so that storedValue() can convert them with the column's
// definition at hand.
struct ChangedColumn {
    QString column;
    QJsonValue before, after;
};

// Each changed column of one history row, in the table's column order; a
// column named in either object is absent (no value) from the other.
QList<ChangedColumn> changedColumns(const QString &table, const QString &beforeJson, const QString &afterJson)
{
    // A null ANTES or DEPOIS arrives as empty text and parses to an empty object, so an insert
    // brings only after keys and a delete only before keys.
    const QJsonObject before = QJsonDocument::fromJson(beforeJson.toUtf8()).object();
    const QJsonObject after = QJsonDocument::fromJson(afterJson.toUtf8()).object();
    QStringList keys = after.keys();
    for (const QString &k : before.keys())
        if (!after.contains(k))
            keys << k;
    // The triggers write the keys in lower case, hence the comparison without regard to case.
    const TableDef *t = schema::table(table);
    const auto position = [t](const QString &key) {
        if (t)
            for (qsizetype i = 0; i < t->columns.size(); ++i)
                if (t->columns[i].name.compare(key, Qt::CaseInsensitive) == 0)
                    return i;
        return qsizetype(1000);  // a column the description lacks comes last
    };
    // The stable sort leaves columns unknown to the schema, which share one position, in the order
    // they were gathered.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) { return position(a) < position(b); });
    QList<ChangedColumn> out;
    for (const QString &k : keys) {
        const QJsonValue b = before.value(k), a = after.value(k);
        // A column without a value on either side is no change to show.
        if ((b.isNull() || b.isUndefined()) && (a.isNull() || a.isUndefined()))
            continue;
        out.append({k.toUpper(), b, a});
    }
    return out;
}

// Gives null for a table the schema does not know; callers then treat the value without a column
// type.
const ColumnDef *columnOf(const QString &table, const QString &column)
{
    const TableDef *t = schema::table(table);
    return t ? t->column(column) : nullptr;
}

} // namespace

void read(const QString &connectionName, const Filter &filter, const std::function<bool(const Change &)> &each)
{
    const Dialect dialect = dialectOf(connectionName);
    QStringList conditions;
    QVariantList values;
    // Text and value are added together, which keeps the placeholders and the bound values in the
    // same order.
    const auto condition = [&](const QString &sql, const QVariant &value) {
        conditions << sql;
        values << value;
    };
    if (!filter.registration.isEmpty())
        condition(QStringLiteral("NUM_INSCRICAO = ?"), filter.registration);
    if (!filter.year.isEmpty())
        condition(QStringLiteral("ANO = ?"), filter.year);
    // Tests whether a campus was given, not its value, so the headquarters row 0 can be asked for.
    if (filter.campus)
        condition(QStringLiteral("CODUNIDADE = ?"), qlonglong(*filter.campus));
    if (!filter.user.isEmpty())
        condition(QStringLiteral("USUARIO = ?"), filter.user);
    // SQLite keeps the moment as text, and year-first text sorts by time: a filter from 2024-05-01
    // compares with "2024-05-01 00:00:00" and includes that whole day.
    if (filter.since.isValid())
        condition(QStringLiteral("MOMENTO >= ?"),
                  dialect == Dialect::Sqlite ? QVariant(filter.since.toString(QStringLiteral("yyyy-MM-dd 00:00:00")))
                                             : QVariant(QDateTime(filter.since, QTime(0, 0))));
    // One placeholder for each table: three names give IN (?, ?, ?). An empty list adds no
    // condition, since IN () would not mean all tables.
    if (!filter.tables.isEmpty()) {
        conditions << QStringLiteral("TABELA IN (%1)").arg(QStringList(filter.tables.size(), QStringLiteral("?")).join(", "));
        for (const QString &t : filter.tables)
            values << t;
    }
    QSqlQuery q = forwardQuery(connectionName);
    run(q,
        QStringLiteral("SELECT ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, CHAVE, NUM_INSCRICAO, ANO, "
                       "CODUNIDADE, ANTES, DEPOIS FROM %1%2 ORDER BY ID DESC")
            .arg(HistoryTable, conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ")),
        values);
    while (q.next()) {
        Change c;
        c.id = q.value(0).toLongLong();
        c.moment = momentOf(q.value(1));
        c.user = q.value(2).toString();
        c.workstation = q.value(3).toString();
        c.program = q.value(4).toString();
        c.action = q.value(5).toString();
        c.table = q.value(6).toString();
        c.key = q.value(7).toString();
        c.registration = q.value(8).toString();
        c.year = q.value(9).toString();
        // A null campus leaves the optional empty, which keeps it apart from campus 0.
        if (!q.value(10).isNull())
            c.campus = q.value(10).toInt();
        // One history row gives one call per changed column. The same object is passed again with
        // column, before and after overwritten, so a callback that keeps a change must copy it.
        for (const ChangedColumn &changed : changedColumns(c.table, q.value(11).toString(), q.value(12).toString())) {
            const ColumnDef *def = columnOf(c.table, changed.column);
            c.column = changed.column;
            c.before = storedValue(changed.before, def);
            c.after = storedValue(changed.after, def);
            if (!each(c))
                return;
        }
    }
    // next() returns false at the end and on a failure alike; only the error tells them apart.
    // Changes already handed to the callback by then stay delivered.
    if (q.lastError().isValid())
        throw DbError(errorText(q));
}

// Holds the whole result in memory; read() suits long histories better, as its callback can stop
// early.
QList<Change> changes(const QString &connectionName, const Filter &filter)
{
    QList<Change> out;
    read(connectionName, filter, [&](const Change &c) {
        out << c;
        return true;
    });
    return out;
}

// An action without a label is returned as stored.
QString actionLabel(const QString &action)
{
    static const QHash<QString, QString> labels{
        {actions::Insert, QStringLiteral("Inclusão")},
        {actions::Update, QStringLiteral("Alteração")},
        {actions::Delete, QStringLiteral("Exclusão")},
        {actions::Import, QStringLiteral("Importação")},
        {actions::ImportOverwrite, QStringLiteral("Sobrescrita por importação")},
        {actions::Print, QStringLiteral("Emissão")},
        {actions::PrintCancelled, QStringLiteral("Emissão cancelada")},
    };
    return labels.value(action, action);
}

// Falls back to the table's own name, as actionLabel() does with the action.
QString tableLabel(const QString &table)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("ENEM_CERTIFICADO"), QStringLiteral("candidato")},
        {QStringLiteral("DOLM_UNIDADES"), QStringLiteral("campus")},
        {QStringLiteral("ENEM_AREAS_CONHECIMENTO"), QStringLiteral("instituição")},
        {QStringLiteral("ENEM_OBSERVACOES"), QStringLiteral("observação")},
        {QStringLiteral("ENEM_USUARIOS"), QStringLiteral("usuário")},
        {QStringLiteral("ENEM_EMISSOES"), QStringLiteral("emissão")},
    };
    return labels.value(table, table);
}

// Expects the change the value came from, because its table and column select the format. Without
// a column definition the stored text is shown unchanged.
QString displayText(const Change &change, const QVariant &value)
{
    if (value.isNull())
        return {};
    const ColumnDef *def = columnOf(change.table, change.column);
    if (!def)
        return value.toString();
    switch (def->kind) {
    case ColumnKind::Number: return text::fromValue(value.toDouble(), FieldType::Float);
    case ColumnKind::Integer: return text::fromValue(value.toLongLong(), FieldType::Integer);
    case ColumnKind::Date: {
        // Needs both day and time; text that does not fit, such as "2024-05-01" alone, is shown as
        // stored.
        const QDateTime t = QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return t.isValid() ? text::fromValue(t, FieldType::Date) : value.toString();
    }
    case ColumnKind::Text:
    case ColumnKind::FixedText:
    case ColumnKind::LongText: break;
    }
    return value.toString();
}

// Recomputes each seal from the row's content and the seal before it, oldest row first, and stops
// at the first break, so later rows are not counted. The PostgreSQL text orders by g.ID because
// the cast ID::text also comes out named id, which would make a bare ID ambiguous.
ChainReport verifyChain(const QString &connectionName)
{
    // Every field as the seal read it: the moment in its fixed form, numbers as their text.
    const QString sql =
        dialectOf(connectionName) == Dialect::PostgreSql
            ? QStringLiteral("SELECT ID, ID::text, to_char(MOMENTO, 'YYYY-MM-DD HH24:MI:SS'), USUARIO, ESTACAO, PROGRAMA, "
                             "ACAO, TABELA, CHAVE, NUM_INSCRICAO, ANO, CODUNIDADE::text, ANTES, DEPOIS, HASH FROM %1 g ORDER BY g.ID")
            : QStringLiteral("SELECT ID, CAST(ID AS TEXT), CAST(MOMENTO AS TEXT), USUARIO, ESTACAO, PROGRAMA, ACAO, "
                             "TABELA, CHAVE, NUM_INSCRICAO, ANO, CAST(CODUNIDADE AS TEXT), ANTES, DEPOIS, HASH FROM %1 ORDER BY ID");
    // Columns are read by position below: 0 is the numeric ID, the sealed fields follow from 1 in
    // the seal's order, and 14 is the stored seal.
    QSqlQuery q = forwardQuery(connectionName);
    run(q, sql.arg(HistoryTable), {});
    ChainReport report;
    // The first row is sealed over an empty predecessor, and with previousId at 0 the chain is
    // expected to start at ID 1.
    QByteArray previous;
    qint64 previousId = 0, firstUnsealed = 0;
    QString firstUnsealedRow;
    const auto described = [&q] {
        return QStringLiteral("gravado em %1, tabela %2, chave %3")
            .arg(q.value(2).toString(), q.value(7).toString(), q.value(8).toString());
    };
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QVariant stored = q.value(14);
        ++report.rows;
        if (stored.isNull()) {  // written by another program, sealed at the next write of ours
            // Only the first unsealed row is remembered, since it is the one to report if a sealed
            // row follows. The previous seal and ID stay untouched.
            if (report.unsealed++ == 0) {
                firstUnsealed = id;
                firstUnsealedRow = described();
            }
            continue;
        }
        // Unsealed rows are accepted only at the end of the chain. With rows 1 sealed, 2 unsealed
        // and 3 sealed, the walk stops at 3 and reports 2 as the break.
        if (report.unsealed > 0) {
            report.brokenAt = firstUnsealed;
            report.brokenRow = firstUnsealedRow;
            report.reason = QStringLiteral("o registro não tem selo, mas registros posteriores têm");
            break;
        }
        std::array<QByteArray, detail::SealedFieldCount> texts;
        detail::SealedFields fields;
        for (int i = 0; i < detail::SealedFieldCount; ++i) {
            const QVariant v = q.value(i + 1);
            // A null column is left out of the fields instead of becoming empty text, because the
            // seal tells them apart: pgSealText() writes "-" for null and "0:" for an empty text.
            if (!v.isNull()) {
                texts[i] = v.toString().toUtf8();
                fields[i] = texts[i];
            }
        }
        const QByteArray seal = detail::sealOf(previous, fields);
        if (seal != stored.toString().toLatin1()) {
            report.brokenAt = id;
            report.brokenRow = described();
            // The seal has already failed here; the IDs only choose the wording. If row 4 was the
            // last match and this is row 8, the message names rows 5 to 7 as missing.
            report.reason = id != previousId + 1
                                ? QStringLiteral("faltam os registros %1 a %2 antes dele").arg(previousId + 1).arg(id - 1)
                                : QStringLiteral("o conteúdo do registro ou o selo do registro anterior foi alterado");
            break;
        }
        // Reached only by a row whose seal matched, so after a break lastId and lastHash still
        // name the last good row.
        previous = seal;
        previousId = id;
        report.lastId = id;
        report.lastHash = QString::fromLatin1(seal);
    }
    // Without this check a read that failed midway would pass for a whole chain.
    if (q.lastError().isValid())
        throw DbError(errorText(q));
    return report;
}

} // namespace vellacor::history
