#pragma once
// The grid's model of a search: the rows of a result window, read from the
// engine as the grid asks for them. A block that cannot be read leaves its
// lines blank and says why once, after the grid is done painting.

#include "datasetmodel.h"
#include "resultwindow.h"

#include <QAbstractTableModel>
#include <QList>

namespace vellacor {

class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ResultModel(search::ResultWindow &window, QList<GridColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The window was opened or closed: every line anew.
    void reset();
    // The window counted its rows: the lines beyond its first block follow.
    void counted();

signals:
    // Reading a block failed; queued, so no box opens while the grid paints.
    void readFailed(const QString &message);

private:
    search::ResultWindow &m_window;
    QList<GridColumn> m_columns;
    QList<int> m_fieldOf;  // the window's field of each column
    int m_rows = 0;        // the lines the views know of
    mutable bool m_failed = false;  // said once until the next reset
};

} // namespace vellacor
