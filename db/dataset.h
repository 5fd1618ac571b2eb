#pragma once
// A small general dataset over Qt SQL: a statement with :NAME inputs bound by
// name, rows held in memory, a current row, browse/edit/insert states and
// posting back to one table with optimistic concurrency.

#include "dberror.h"
#include "rowstore.h"
#include "schema.h"
#include "textforms.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace vellacor {

struct Field {
    QString name;
    QString displayName;
    FieldType type = FieldType::Text;
    int width = 0;            // characters, for text columns of the update table
    bool fixedWidth = false;  // blank-padded column (CHAR)
    bool inTable = false;     // a column of the update table, written by post()
    bool calculated = false;  // composed when the dataset opens; read-only
};

class Dataset;

// A statement with positional inputs and the input names in their order.
struct PositionalStatement {
    QString sql;
    QStringList names;
};
// Each input written "?", or numbered "$1", "$2"... (PostgreSQL's own form).
PositionalStatement positionalForm(const QString &sql, bool numbered = false);

// Read access to one row while calculated fields are composed.
class RowView {
public:
    RowView(const Dataset &ds, const QVariantList &values) : m_ds(ds), m_values(values) {}
    QVariant value(const QString &field) const;
    QString string(const QString &field) const { return value(field).toString(); }
    bool isNull(const QString &field) const { return value(field).isNull(); }

private:
    const Dataset &m_ds;
    const QVariantList &m_values;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit Dataset(const QString &connectionName, QObject *parent = nullptr);
    ~Dataset() override;

    QString connectionName() const { return m_connectionName; }
    Dialect dialect() const { return m_dialect; }

    // Statement text; may change only while the dataset is closed.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    // Makes the dataset editable: posts go to this table's own columns.
    void setUpdateTable(const QString &table);
    QString updateTable() const { return m_updateTable; }

    // Inputs. A value is converted to the input's type when bound.
    void setParamType(const QString &name, FieldType type);
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name.toUpper()); }

    // Composed, read-only fields appended after the statement's columns and
    // computed for every row when the dataset opens.
    using Composer = std::function<QVariantList(const RowView &)>;
    void setCalculatedFields(const QStringList &names, Composer composer);

    void setDisplayName(const QString &field, const QString &displayName);

    void open();
    void close();
    void refresh();  // close and open with the same statement and inputs
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // Rows and the current row. A row being edited stays current until it is
    // posted or cancelled: moving away from it does nothing.
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first() { if (!isEmpty()) setCurrentRow(0); }
    void last() { if (!isEmpty()) setCurrentRow(rowCount() - 1); }
    bool next();  // false at the last row
    bool prior();
    bool locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // The first row whose stored value matches, or -1; the current row stays.
    int findRow(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Fields.
    int fieldCount() const { return int(m_fields.size()); }
    const Field &field(int index) const { return m_fields.at(index); }
    const Field *field(const QString &name) const;
    int fieldIndex(const QString &name) const;
    QList<Field> fields() const { return m_fields; }

    // Values of the current row (the edit buffer while editing).
    QVariant value(const QString &name) const;
    QVariant value(int index) const;
    QString displayText(const QString &name) const;
    QString displayText(int index) const;
    bool isNull(const QString &name) const { return value(name).isNull(); }
    // Values of any row; the row being edited gives its edit buffer, so a
    // record printed while edited shows what is on screen.
    QVariant valueAt(int row, int index) const;

    // Editing.
    void edit();    // on an empty dataset starts a new row instead
    void insert();  // a new empty row at the current position; refused while editing
    void setValue(const QString &name, const QVariant &value);
    void setText(const QString &name, const QString &text);
    void post();
    void cancel();
    bool isModified() const { return !m_modified.isEmpty(); }

    // The value setValue stores in a field for an input (text cut to the
    // width, blank-padded when fixed, empty as no value; a text read in the
    // field's type); throws DbError when the input cannot be read as the type.
    static QVariant storedValue(const Field &field, const QVariant &input);
    // A stored value as it is bound to a statement on the engine.
    static QVariant bindableValue(const QVariant &value, FieldType type, Dialect dialect);
    // A column of a schema table as a dataset over that table describes it.
    static Field schemaField(const ColumnDef &column);

    static QString notEditingMessage();
    static QString editingMessage();
    static QString changedElsewhereMessage();

    // How the dataset reads, for a read that bypasses it (Cursor): the values
    // of the inputs in the order of the statement's positional form
    // (positionalForm(sql())), a column described as open() describes it
    // (`engineType` for a column the schema does not know), the field type
    // of a driver's value type, and a driver's value in the form value()
    // gives it for a field of that type.
    QVariantList boundValues() const;
    Field describedField(const QString &column, FieldType engineType) const;
    static FieldType engineFieldType(QMetaType engineType);
    static QVariant normalised(const QVariant &raw, FieldType type);

signals:
    void opened();
    void closed();
    void stateChanged(vellacor::Dataset::State state);
    void currentRowChanged(int row);
    void valueChanged(int fieldIndex);   // a field of the current row changed
    void rowsInserted(int row);          // a new row appeared at this index
    void rowsRemoved(int row);
    void rowUpdated(int row);            // a posted row's stored values changed

private:
    struct PreparedCache;

    void readRows();
    QSqlQuery &query(const QString &sql);
    QSqlQuery &saveQuery(const QString &sql);
    [[noreturn]] void failStatement(const QString &message, bool deadlineExpired);
    QVariant bindable(const QVariant &v, FieldType type) const;
    QVariant paramValue(const QString &name) const;
    void requireEditing() const;
    void setState(State s);
    void composeRow(QVariantList &row) const;
    void ensureComposed(int row) const;
    void describeFields(const class QSqlRecord &record);
    void postInsert();
    void postUpdate();
    struct UnchangedCondition {
        QString sql;
        std::optional<QVariant> bound;  // the value for the condition's holder, if it has one
    };
    UnchangedCondition unchangedCondition(const Field &f, const QVariant &original, const QString &holder) const;

    QString m_connectionName;
    Dialect m_dialect;
    QString m_sql;
    QString m_updateTable;
    const TableDef *m_table = nullptr;
    QHash<QString, FieldType> m_paramTypes;
    QHash<QString, QVariant> m_params;
    QHash<QString, QString> m_displayNames;
    QStringList m_calculatedNames;
    Composer m_composer;

    QList<Field> m_fields;
    QHash<QString, int> m_fieldIndex;
    int m_columnCount = 0;  // fields from the statement (before calculated ones)
    mutable RowStore m_rows;  // composed fields filled in on first read
    mutable QList<bool> m_uncomposed;
    QString m_describedSql;
    QString m_positionalFor;  // the statement m_positional was made from
    PositionalStatement m_positional;
    int m_current = -1;
    State m_state = State::Inactive;
    QVariantList m_buffer;
    QSet<int> m_modified;

    std::unique_ptr<PreparedCache> m_cache;
};

} // namespace vellacor
