#pragma once
// "Histórico": the changes of one candidate's certificate row and of its
// prints, newest first: when, who, from which workstation, what, before and
// after.

#include "history.h"

#include <QDialog>
#include <memory>

namespace Ui {
class HistoryWindow;
}

namespace vellacor {

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(const QString &connectionName, const QString &registration, const QString &year, int campus,
                  const QString &name, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // The texts of the "O quê" column: the action, what was written and the column.
    static QString whatText(const history::Change &change);

private:
    void showChanges(const QString &connectionName, const history::Filter &filter);

    std::unique_ptr<Ui::HistoryWindow> ui;
};

} // namespace vellacor
