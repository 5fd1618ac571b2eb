/*
 * Writes a history row for a change of a recorded table from within the SQL function
 * vellacor_historico_gravar, and chains the rows by their seals. install() ties the function to a
 * connection; a call lands in record(), which checks the arguments against the table's Layout,
 * builds the JSON texts, reads the last row's ID and seal, computes the new seal from them and
 * inserts the row. When the last row has no seal, record() has sealPending() seal the tail first
 * and reads again. The two cached statements and the text buffers belong to the recorder and are
 * reused from call to call.
 */
#include "historysqlite.h"

#include "dberror.h"
#include "history.h"
#include "historyschema.h"
#include "historyseal.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QList>
#include <charconv>
#include <cmath>
#include <string>

namespace vellacor::history::detail {
namespace {

// A recorded table as the function reads its rows: the positions of the
// columns it names the row by, and each column's member name in ANTES and
// DEPOIS ("name":).
struct Layout {
    QByteArray table;
    Kind kind;
    QList<QByteArray> members;
    QList<int> key;
    // -1 marks a column the table does not name its rows by; record() then stores NULL for it.
    int registration = -1, year = -1, campus = -1;
    int cancelled = -1;  // CANCELADO_EM of the print register
};

// Built once, at the first use, in the order of recorded(): the table number a trigger passes is
// an index into this list, so both sides must keep the same order.
const QList<Layout> &layouts()
{
    static const QList<Layout> all = [] {
        QList<Layout> out;
        for (const RecordedTable &r : recorded()) {
            Layout l{r.table.toUtf8(), r.kind, {}, {}};
            const QList<ColumnDef> &columns = r.columns();
            const auto position = [&columns](const QString &name) {
                for (qsizetype i = 0; i < columns.size(); ++i)
                    if (columns[i].name == name)
                        return int(i);
                return -1;
            };
            // Quoted and with its colon ahead of time, so that writing a member is a plain copy:
            // NUM_INSCRICAO becomes "num_inscricao":.
            for (const ColumnDef &c : columns)
                l.members << '"' + c.name.toLower().toUtf8() + "\":";
            for (const QString &k : r.key)
                l.key << position(k);
            if (r.candidate) {
                l.registration = position(QStringLiteral("NUM_INSCRICAO"));
                l.year = position(QStringLiteral("ANO"));
            }
            // A table can carry the campus without belonging to a candidate, so this is asked
            // apart from the two columns above.
            if (r.candidate || r.campus)
                l.campus = position(QStringLiteral("CODUNIDADE"));
            if (r.kind == Kind::PrintRegister)
                l.cancelled = position(QStringLiteral("CANCELADO_EM"));
            out << l;
        }
        return out;
    }();
    return all;
}

// SQLite's own text of a value (a number as CAST gives it), valid until the value changes.
std::optional<QByteArrayView> textOf(sqlite3_value *v)
{
    // The type is asked before the text, because reading the text may convert the value and leave
    // its type undefined.
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    // Text first, size after: the size is then that of the UTF-8 text just produced.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QByteArrayView(text, sqlite3_value_bytes(v));
}

// The same for a result column. The view dies with the statement's next step, reset or finalize,
// so callers copy or seal it before moving on.
std::optional<QByteArrayView> columnText(sqlite3_stmt *s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QByteArrayView(text, sqlite3_column_bytes(s, column));
}

// Copies runs of ordinary bytes in one go and breaks a run just at a byte that needs escaping: for
// a"b it appends a, then \", then b. UTF-8 bytes from 0x80 up pass through unchanged.
void appendJsonString(std::string &out, QByteArrayView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char *plain = text.data();  // the start of the run of bytes copied as they are
    const char *const end = text.data() + text.size();
    for (const char *p = plain; p < end; ++p) {
        // Unsigned, or the bytes of an accented letter could count as negative and fall below
        // 0x20.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(plain, size_t(p - plain));
        plain = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(plain, size_t(end - plain));
    out += '"';
}

// A value as a JSON value: numbers as numbers, texts as strings.
// False for a BLOB, which no recorded column holds.
bool appendJsonValue(std::string &out, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: out += "null"; return true;
    case SQLITE_INTEGER: {
        // Room for the longest 64-bit integer, 20 characters with its sign; to_chars adds no
        // closing zero.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(v)).ptr;
        out.append(digits, size_t(end - digits));
        return true;
    }
    case SQLITE_FLOAT: {
        // The shortest text that reads back as the same number.
        const double d = sqlite3_value_double(v);
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(d)) {
            out += "null";
            return true;
        }
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, d).ptr;
        out.append(digits, size_t(end - digits));
        return true;
    }
    case SQLITE_TEXT: appendJsonString(out, *textOf(v)); return true;
    default: return false;
    }
}

// An object's text; none when it is empty.
std::optional<QByteArrayView> viewOf(const std::string &object)
{
    if (object.empty())
        return std::nullopt;
    return QByteArrayView(object.data(), qsizetype(object.size()));
}

// Opens the object at its first member and puts a comma before later ones. The closing brace is
// left to record(), which knows when the last member is in.
void appendMember(std::string &object, const QByteArray &member)
{
    object += object.empty() ? '{' : ',';
    object.append(member.constData(), size_t(member.size()));
}

// Whether two values differ as SQL's IS NOT tells them apart.
bool differ(sqlite3_value *a, sqlite3_value *b)
{
    // Both types are taken before any value is read, since reading can convert a value.
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    const auto numeric = [](int t) { return t == SQLITE_INTEGER || t == SQLITE_FLOAT; };
    // Two NULLs are equal; NULL against a value is a difference.
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta != tb;
    // A number never equals a text here: 1 and '1' differ.
    if (numeric(ta) || numeric(tb)) {
        if (!numeric(ta) || !numeric(tb))
            return true;
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_value_int64(a) != sqlite3_value_int64(b);
        if (ta == SQLITE_FLOAT && tb == SQLITE_FLOAT)
            return sqlite3_value_double(a) != sqlite3_value_double(b);
        // Compares an integer with a real without losing digits. 9007199254740993 against
        // 9007199254740992.0 differs by the integer comparison, although double(i) alone would
        // round to a match; 1 against 1.5 passes that comparison and differs by the second. The
        // range test comes first because converting a real outside it is undefined, and its upper
        // end is excluded because 2^63 does not fit.
        const sqlite3_int64 i = sqlite3_value_int64(ta == SQLITE_INTEGER ? a : b);
        const double r = sqlite3_value_double(ta == SQLITE_FLOAT ? a : b);
        return !(r >= -9223372036854775808.0 && r < 9223372036854775808.0 && sqlite3_int64(r) == i && double(i) == r);
    }
    if (ta != tb)
        return true;
    const int size = sqlite3_value_bytes(a);
    const void *pa = ta == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
    const void *pb = tb == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
    // Compared byte by byte, with no collation: 'a' and 'A' differ. Empty values skip memcmp, as
    // their pointer may be null.
    return size != sqlite3_value_bytes(b) || (size > 0 && memcmp(pa, pb, size) != 0);
}

// Chooses the action's name from the operation, the kind of table and, for certificates, whether
// the session is importing. The names are static, so the returned view stays valid. Only the
// update branch reads before and after, since one of them is null for an insert or a delete.
QByteArrayView actionOf(const Layout &l, char op, bool importing, sqlite3_value **before, sqlite3_value **after)
{
    static const QByteArray Delete = actions::Delete.toLatin1(), Import = actions::Import.toLatin1(),
                            Insert = actions::Insert.toLatin1(), Print = actions::Print.toLatin1(),
                            ImportOverwrite = actions::ImportOverwrite.toLatin1(), Update = actions::Update.toLatin1(),
                            PrintCancelled = actions::PrintCancelled.toLatin1();
    switch (op) {
    case 'D': return Delete;
    case 'I':
        if (l.kind == Kind::Certificate)
            return importing ? Import : Insert;
        return l.kind == Kind::PrintRegister ? Print : Insert;
    default:
        if (l.kind == Kind::Certificate)
            return importing ? ImportOverwrite : Update;
        // Only the step from no cancellation to one counts as cancelling; a later change to the
        // same row, or clearing the column, is a plain update.
        if (l.kind == Kind::PrintRegister && sqlite3_value_type(before[l.cancelled]) == SQLITE_NULL
            && sqlite3_value_type(after[l.cancelled]) != SQLITE_NULL)
            return PrintCancelled;
        return Update;
    }
}

// Owns a statement for the length of a scope, so that sealPending() finalizes it also when a step
// throws.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        // A throw here skips the destructor, but a failed prepare leaves no statement to finalize.
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_statement; }
    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return rc == SQLITE_ROW;
    }
    // Needed before binding again: SQLite refuses new bindings on a statement that has been
    // stepped and not reset.
    void reset() { sqlite3_reset(m_statement); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Takes the highest ID whether or not it is sealed; a NULL HASH in it is what tells record() that
// rows are waiting for sealPending().
const char LastRowSql[] = "SELECT ID, HASH FROM ENEM_HISTORICO_GRAVACOES ORDER BY ID DESC LIMIT 1";
// The columns before HASH stand in the order of SealedFields and of the SELECT in sealPending().
// All three must agree, or a row would be sealed with its values in other places than they are
// stored.
const char InsertSql[] = "INSERT INTO ENEM_HISTORICO_GRAVACOES (ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, "
                         "CHAVE, NUM_INSCRICAO, ANO, CODUNIDADE, ANTES, DEPOIS, HASH) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The arguments of vellacor_historico_gravar: the table's number, the
// operation ('I', 'U', 'D'), the row's values (an update's before and after).
constexpr int Fixed = 2;

// Bound where they are: the texts outlive the statement's step, and the
// bindings are cleared after it.
void bindText(sqlite3_stmt *s, int i, std::optional<QByteArrayView> text)
{
    if (text)
        sqlite3_bind_text(s, i, text->data(), int(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, i);
}

} // namespace

// One invocation of the SQL function. It owns nothing: the context and the values belong to SQLite
// and last until the function returns.
struct SqliteRecorder::Call {
    sqlite3_context *context;
    int argc;
    sqlite3_value **argv;

    void fail(const QByteArray &message, int code = SQLITE_ERROR) const
    {
        sqlite3_result_error(context, message.constData(), int(message.size()));
        // Set after the message, because setting the message puts the code back to SQLITE_ERROR.
        sqlite3_result_error_code(context, code);
    }
};

SqliteRecorder::SqliteRecorder(sqlite3 *db, std::shared_ptr<const SessionContext> context)
    : m_db(db), m_context(std::move(context))
{
}

SqliteRecorder::~SqliteRecorder()
{
    release();
}

// May run more than once, as finalizing a null statement does nothing. The flag keeps statement()
// from preparing again, so a write that comes later fails with the message that the session has
// ended.
void SqliteRecorder::release()
{
    sqlite3_finalize(m_last);
    sqlite3_finalize(m_insert);
    m_last = m_insert = nullptr;
    m_released = true;
}

// An update passes its columns twice: a widest table of 20 columns gives 2 + 2 * 20 = 42.
int SqliteRecorder::mostArguments()
{
    int most = 0;
    for (const RecordedTable &r : recorded())
        most = std::max(most, Fixed + 2 * int(r.columns().size()));
    return most;
}

void SqliteRecorder::install(sqlite3 *db, const std::shared_ptr<SqliteRecorder> &recorder)
{
    // Passing -1 reads the limit without changing it. Checked here, a limit that is too low is
    // reported at the start of the session and not at the first update.
    if (mostArguments() > sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, -1))
        throw DbError(QStringLiteral("O SQLite desta instalação não aceita as %1 colunas de uma alteração no histórico.")
                          .arg(mostArguments()));
    // Captures nothing, so that it converts to the plain function pointer SQLite takes; the
    // recorder arrives as user data.
    const auto function = [](sqlite3_context *context, int argc, sqlite3_value **argv) {
        Call call{context, argc, argv};
        (*static_cast<std::shared_ptr<SqliteRecorder> *>(sqlite3_user_data(context)))->record(call);
    };
    const auto destroy = [](void *p) { delete static_cast<std::shared_ptr<SqliteRecorder> *>(p); };
    // The function holds its own shared_ptr, which keeps the recorder alive as long as it is
    // registered. SQLite calls destroy when the function goes away and also when this registration
    // fails, so the throw below must not delete it again. The -1 accepts any number of arguments;
    // record() checks the count.
    if (sqlite3_create_function_v2(db, "vellacor_historico_gravar", -1, SQLITE_UTF8, new std::shared_ptr<SqliteRecorder>(recorder),
                                   function, nullptr, nullptr, destroy) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Prepares at the first use and fills the caller's cache member. A failed prepare leaves the cache
// null, so the next call tries again; null is also the answer after release().
sqlite3_stmt *SqliteRecorder::statement(sqlite3_stmt *&cached, const char *sql)
{
    if (!cached && !m_released)
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
    return cached;
}

// The moment as SQLite's datetime('now', 'localtime') writes it, worked out once a second.
const QByteArray &SqliteRecorder::moment()
{
    const std::time_t now = std::time(nullptr);
    // The empty test makes the first call format the text whatever the clock says.
    if (now != m_second || m_moment.isEmpty()) {
        m_second = now;
        m_moment = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    }
    return m_moment;
}

// Each way out sets either NULL or an error as the function's result; an error makes the write
// that fired the trigger fail. The views gathered on the way point into the arguments and the
// recorder's buffers, so those must stay untouched until the insert has been stepped.
void SqliteRecorder::record(Call &call)
{
    if (call.argc < Fixed)
        return call.fail("vellacor_historico_gravar: argumentos");
    const int table = sqlite3_value_int(call.argv[0]);
    const auto *letter = sqlite3_value_text(call.argv[1]);
    const char op = letter ? char(*letter) : '\0';
    if (table < 0 || table >= layouts().size() || (op != 'I' && op != 'U' && op != 'D'))
        return call.fail("vellacor_historico_gravar: argumentos");
    const Layout &layout = layouts()[table];
    const int columns = int(layout.members.size());
    // With 5 columns, an insert or a delete brings 7 arguments and an update 12.
    if (call.argc != Fixed + (op == 'U' ? 2 : 1) * columns)
        return call.fail("vellacor_historico_gravar: argumentos");
    sqlite3_value **before = op == 'I' ? nullptr : call.argv + Fixed;
    // In an update of 5 columns, before covers arguments 2 to 6 and after 7 to 11.
    sqlite3_value **after = op == 'D' ? nullptr : call.argv + Fixed + (op == 'U' ? columns : 0);

    // ANTES and DEPOIS: an insert's columns with a value in DEPOIS, a
    // delete's in ANTES, an update's changed columns in both.
    m_before.clear();  // keeps the capacity
    m_after.clear();
    bool written = true;
    for (int i = 0; i < columns && written; ++i) {
        if (op == 'U') {
            if (!differ(before[i], after[i]))
                continue;
            // Both objects get the same members: a column going from NULL to 5 is null in ANTES
            // and 5 in DEPOIS. That is why testing m_after alone tells below whether anything
            // changed.
            appendMember(m_before, layout.members[i]);
            appendMember(m_after, layout.members[i]);
            written = appendJsonValue(m_before, before[i]) && appendJsonValue(m_after, after[i]);
        } else {
            sqlite3_value *v = op == 'I' ? after[i] : before[i];
            std::string &object = op == 'I' ? m_after : m_before;
            // Left out, so a member missing from an insert's or a delete's object means the column
            // was NULL.
            if (sqlite3_value_type(v) == SQLITE_NULL)
                continue;
            appendMember(object, layout.members[i]);
            written = appendJsonValue(object, v);
        }
    }
    if (!written)
        return call.fail("O histórico não guarda valores binários.");
    if (op == 'U' && m_after.empty())
        return sqlite3_result_null(call.context);  // nothing changed: nothing to record
    for (std::string *object : {&m_before, &m_after})
        if (!object->empty())
            *object += '}';
    // A row with nothing but NULLs still gets an object, as viewOf() would turn the empty text
    // into NULL and the row would show no values side at all.
    if (op == 'I' && m_after.empty())
        m_after = "{}";
    if (op == 'D' && m_before.empty())
        m_before = "{}";

    // The row the history row names: the one written, or the one deleted.
    sqlite3_value **row = op == 'D' ? before : after;
    std::optional<QByteArrayView> keyText;
    // A single key column is used in SQLite's own text, without a copy, and stays NULL when it is
    // NULL.
    if (layout.key.size() == 1) {
        keyText = textOf(row[layout.key.first()]);
    } else if (!layout.key.isEmpty()) {
        // Key columns 2023 and 17 give "2023/17"; a NULL part leaves its place empty, as in
        // "2023/".
        m_key.clear();
        for (qsizetype i = 0; i < layout.key.size(); ++i) {
            if (i > 0)
                m_key += '/';
            const QByteArrayView part = textOf(row[layout.key[i]]).value_or(QByteArrayView());
            m_key.append(part.data(), size_t(part.size()));
        }
        keyText = QByteArrayView(m_key.data(), qsizetype(m_key.size()));
    }
    const auto valueAt = [row](int position) { return position < 0 ? nullptr : row[position]; };
    sqlite3_value *registration = valueAt(layout.registration), *year = valueAt(layout.year),
                  *campus = valueAt(layout.campus);
    const auto textOrNull = [](sqlite3_value *v) { return v ? textOf(v) : std::nullopt; };

    // The last row of the chain; rows another program left unsealed are sealed first.
    sqlite3_stmt *last = statement(m_last, LastRowSql);
    sqlite3_stmt *insert = statement(m_insert, InsertSql);
    if (!last || !insert)
        return call.fail(m_released ? QByteArray("A sessão do histórico foi encerrada.") : QByteArray(sqlite3_errmsg(m_db)),
                         sqlite3_extended_errcode(m_db));
    // With an empty table the query finds no row: the ID stays 1 and the first row is sealed
    // against an empty text.
    sqlite3_int64 id = 1;
    m_previous.clear();
    // At most two rounds: the second reads the last row again after sealPending(), and if it still
    // has no seal the write fails.
    for (int attempt = 0;; ++attempt) {
        const int rc = sqlite3_step(last);
        if (rc == SQLITE_ROW) {
            id = sqlite3_column_int64(last, 0) + 1;
            const QByteArrayView seal = columnText(last, 1).value_or(QByteArrayView());
            // Copied now, because the reset below ends the life of the column's text.
            m_previous.assign(seal.data(), size_t(seal.size()));
        } else if (rc != SQLITE_DONE) {
            const QByteArray message = sqlite3_errmsg(m_db);
            sqlite3_reset(last);
            return call.fail(message, rc);
        }
        // Ends the read before sealPending() or the insert writes to the same table.
        sqlite3_reset(last);
        if (id == 1 || !m_previous.empty())
            break;
        if (attempt > 0)
            return call.fail("O registro anterior do histórico não está selado.");
        // A DbError must not unwind through SQLite's C code, which called this function, so it
        // becomes the function's error.
        try {
            sealPending(m_db);
        } catch (const DbError &e) {
            return call.fail(e.message().toUtf8());
        }
    }

    const SessionContext &context = *m_context;
    char idDigits[24];
    // The ID is sealed as text, 42 as "42", the form in which sealPending() reads it from its
    // column.
    const QByteArrayView idText(idDigits, std::to_chars(idDigits, idDigits + sizeof idDigits, id).ptr - idDigits);
    const QByteArrayView action = actionOf(layout, op, context.importing, before, after);
    const QByteArray &when = moment();
    // Only views are gathered here; idDigits, the moment and the buffers all outlive the insert's
    // step. The order is that of the columns in InsertSql.
    SealedFields fields{idText, when, context.user, context.workstation, context.program, action, layout.table, keyText,
                        textOrNull(registration), textOrNull(year), textOrNull(campus),
                        viewOf(m_before), viewOf(m_after)};
    QByteArray seal;
    try {
        seal = sealOf(QByteArrayView(m_previous.data(), qsizetype(m_previous.size())), fields);
    } catch (const DbError &e) {
        return call.fail(e.message().toUtf8());
    }

    sqlite3_bind_int64(insert, 1, id);
    // Field i goes to parameter i + 1, so the key, field 7, fills parameter 8. Field 0 is the ID,
    // already bound above as an integer.
    for (int i = 1; i < SealedFieldCount; ++i)
        bindText(insert, i + 1, fields[i]);
    // The row's own values, so that the columns' affinity stores them as the table does.
    for (const auto &[position, value] : {std::pair{9, registration}, {10, year}, {11, campus}})
        if (value)
            sqlite3_bind_value(insert, position, value);
    bindText(insert, 14, seal);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    // The bindings point into buffers the next call overwrites, so none may be left behind.
    sqlite3_clear_bindings(insert);
    if (rc != SQLITE_DONE)
        return call.fail(sqlite3_errmsg(m_db), rc);
    sqlite3_result_null(call.context);
}

// Starts after the highest sealed ID and gives each later row a seal over the one before it. With
// rows 1 to 3 sealed, row 4 is sealed against the seal of 3 and row 5 against that of 4. With no
// sealed row it starts above ID 0 from an empty text, as record() does for a first row.
void sealPending(sqlite3 *db)
{
    QByteArray previous;
    sqlite3_int64 after = 0;
    {
        Statement anchor(db, "SELECT ID, HASH FROM ENEM_HISTORICO_GRAVACOES WHERE HASH IS NOT NULL ORDER BY ID DESC LIMIT 1");
        if (anchor.step()) {
            after = sqlite3_column_int64(anchor.get(), 0);
            previous = columnText(anchor.get(), 1).value_or(QByteArrayView()).toByteArray();
        }
    }
    // The seals are collected first and stored once the SELECT is finalized, so that no update
    // touches the table while the query is walking it.
    QList<std::pair<sqlite3_int64, QByteArray>> seals;
    {
        Statement rows(db, "SELECT ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, CHAVE, NUM_INSCRICAO, ANO, "
                           "CODUNIDADE, ANTES, DEPOIS FROM ENEM_HISTORICO_GRAVACOES WHERE ID > ? ORDER BY ID");
        sqlite3_bind_int64(rows.get(), 1, after);
        while (rows.step()) {
            SealedFields fields;
            // The SELECT lists its columns in the order of the fields, so one index serves both.
            for (int i = 0; i < SealedFieldCount; ++i)
                fields[i] = columnText(rows.get(), i);
            previous = sealOf(previous, fields);
            seals.append({sqlite3_column_int64(rows.get(), 0), previous});
        }
    }
    Statement update(db, "UPDATE ENEM_HISTORICO_GRAVACOES SET HASH = ? WHERE ID = ?");
    // In ID order, so the seals stored before a failure form an unbroken run that a later call can
    // continue from.
    for (const auto &[id, seal] : seals) {
        sqlite3_bind_text(update.get(), 1, seal.constData(), int(seal.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update.get(), 2, id);
        update.step();
        update.reset();
    }
}

} // namespace vellacor::history::detail
