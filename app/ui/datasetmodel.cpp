/*
 * Shows a dataset's rows as table cells and ties a view's current line to the dataset's current
 * row. The model keeps no copy of the values: data finds the field by name and reads the dataset
 * at each call, while dataset signals become a full reset or a repaint of one row. bindGrid joins
 * the two directions, and the view's side ignores a row the dataset already stands on, which ends
 * the echo between them.
 */
#include "datasetmodel.h"

#include "prompter.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

namespace vellacor {

// m_allFields has to look at m_columns, because the parameter has been moved from by then; this
// relies on m_columns being declared before it.
DatasetModel::DatasetModel(Dataset *dataset, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns)), m_allFields(m_columns.isEmpty())
{
    connect(dataset, &Dataset::opened, this, &DatasetModel::reset);
    connect(dataset, &Dataset::closed, this, &DatasetModel::reset);
    connect(dataset, &Dataset::rowsInserted, this, &DatasetModel::reset);
    connect(dataset, &Dataset::rowsRemoved, this, &DatasetModel::reset);
    connect(dataset, &Dataset::rowUpdated, this, [this](int row) {
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataset, &Dataset::valueChanged, this, [this](int) {
        const int row = m_dataset->currentRow();
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::reset()
{
    beginResetModel();
    endResetModel();
}

// Needs a live m_dataset when all fields are shown, which data and headerData check first. A
// column past the last gives an empty name.
QString DatasetModel::fieldAt(int column) const
{
    if (m_allFields)
        return column < m_dataset->fieldCount() ? m_dataset->field(column).name : QString();
    return m_columns.value(column).field;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset)
        return 0;
    // Given columns stay, with their headings, while the dataset is closed; with all fields shown
    // there are no columns until it opens.
    return m_allFields ? (m_dataset->isOpen() ? m_dataset->fieldCount() : 0) : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || role != Qt::DisplayRole)
        return {};
    const int fi = m_dataset->fieldIndex(fieldAt(index.column()));
    // A given column whose field is not in the dataset shows blank cells.
    if (fi < 0)
        return {};
    return text::fromValue(m_dataset->valueAt(index.row(), fi), m_dataset->field(fi).type);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataset)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    if (!m_allFields && !m_columns.value(section).title.isEmpty())
        return m_columns.value(section).title;
    const Field *f = m_dataset->field(fieldAt(section));
    return f ? f->displayName : fieldAt(section);
}

DatasetModel *bindGrid(QTableView *view, Dataset *dataset, const QList<GridColumn> &columns)
{
    auto *model = new DatasetModel(dataset, columns, view);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // Widths can be set only now, since the view has no columns before it has its model.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].width > 0)
            view->setColumnWidth(c, columns[c].width);

    auto selectCurrent = [view, dataset] {
        const int row = dataset->currentRow();
        // The view keeps the column it was in; without a current index that column is -1, which
        // max turns into 0.
        if (row >= 0 && view->model() && row < view->model()->rowCount())
            view->selectionModel()->setCurrentIndex(view->model()->index(row, std::max(0, view->currentIndex().column())),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(dataset, &Dataset::currentRowChanged, view, selectCurrent);
    // A reset clears the view's current line, so it is set again from the dataset.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, selectCurrent);
    // setModel gave the view a new selection model, so this connection has to come after it.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view, dataset, selectCurrent](const QModelIndex &current) {
                         if (!current.isValid() || current.row() == dataset->currentRow())
                             return;
                         try {
                             dataset->setCurrentRow(current.row());
                         } catch (const DbError &e) {
                             prompter().error(e.message());
                         }
                         // A row being edited keeps the dataset where it is: the
                         // line follows it back once the view is done moving.
                         if (dataset->currentRow() != current.row())
                             QTimer::singleShot(0, view, selectCurrent);
                     });
    return model;
}

} // namespace vellacor
