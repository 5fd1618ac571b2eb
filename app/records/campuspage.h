#pragma once
// "Dados da Unidade": the current campus record edited in place and saved by
// "&Gravar"; the coordinator's title choice kept for the run.

#include <QWidget>
#include <memory>

namespace Ui { class CampusPage; }

namespace vellacor {

class DataBinder;
class Desk;

class CampusPage : public QWidget {
    Q_OBJECT
public:
    explicit CampusPage(Desk &desk, QWidget *parent = nullptr);
    ~CampusPage() override;

    // Posts the record, then reopens it for the current campus in edit state.
    void sbGravarUnidadeClick();

signals:
    void quitRequested();

private:
    void showCampusTitle();

    std::unique_ptr<Ui::CampusPage> ui;
    Desk &m_desk;
    DataBinder *m_binder = nullptr;
};

} // namespace vellacor
