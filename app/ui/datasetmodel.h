#pragma once
// A read-only table model over a dataset, for the grids. Selecting a line of a
// bound view makes it the dataset's current row, and the other way round.

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "dataset.h"

class QTableView;

namespace vellacor {

struct GridColumn {
    QString field;
    QString title;  // empty: the field's display name
    int width = 0;  // pixels; 0 keeps the default
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(Dataset *dataset, QList<GridColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    Dataset *dataset() const { return m_dataset; }
    const QList<GridColumn> &columns() const { return m_columns; }
    // With no columns given, every field of the dataset is shown (titled by its display name).
    bool showsAllFields() const { return m_allFields; }

private:
    void reset();
    QString fieldAt(int column) const;

    QPointer<Dataset> m_dataset;
    QList<GridColumn> m_columns;
    bool m_allFields = false;
};

// Puts the model on the view, read-only, one line a row, and keeps the view's
// current line and the dataset's current row together.
DatasetModel *bindGrid(QTableView *view, Dataset *dataset, const QList<GridColumn> &columns);

} // namespace vellacor
