/*
 * Feeds a table view from the result window, fetching a cell only when the view asks for it.
 * reset() has to follow an opening or closing of the window, since it looks up the columns' fields
 * and takes over the row count; counted() later adjusts that count without a reset. m_rows changes
 * only between the begin and end calls that tell the views.
 */
#include "resultmodel.h"

#include "dberror.h"
#include "textforms.h"

namespace vellacor {

ResultModel::ResultModel(search::ResultWindow &window, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_window(window), m_columns(std::move(columns))
{
}

void ResultModel::reset()
{
    beginResetModel();
    m_fieldOf.clear();
    for (const GridColumn &c : m_columns)
        m_fieldOf << m_window.fieldIndex(c.field);
    m_rows = m_window.rowCount();
    m_failed = false;
    endResetModel();
}

void ResultModel::counted()
{
    const int rows = m_window.rowCount();
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.column() >= m_fieldOf.size())
        return {};
    const int field = m_fieldOf[index.column()];
    // -1 marks a column the result lacks; it stays blank.
    if (field < 0 || m_failed)
        return {};
    try {
        return text::fromValue(m_window.value(index.row(), field), m_window.fields().at(field).type);
    } catch (const DbError &e) {
        // With the flag set, the other cells being painted stay blank instead of each repeating
        // the failed read and its message.
        m_failed = true;
        QMetaObject::invokeMethod(const_cast<ResultModel *>(this), "readFailed", Qt::QueuedConnection,
                                  Q_ARG(QString, e.message()));
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= m_columns.size())
        return {};
    return m_columns[section].title.isEmpty() ? m_columns[section].field : m_columns[section].title;
}

} // namespace vellacor
