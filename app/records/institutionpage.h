#pragma once
// "Dados Gerais": the institution record (knowledge areas, rector, acting
// rector, the registry-text template) edited in place and saved by "&Gravar".

#include <QWidget>
#include <memory>

namespace Ui { class InstitutionPage; }

namespace vellacor {

class DataBinder;
class Desk;

class InstitutionPage : public QWidget {
    Q_OBJECT
public:
    explicit InstitutionPage(Desk &desk, QWidget *parent = nullptr);
    ~InstitutionPage() override;

    // Posts the record and puts it back into edit state; reports the outcome.
    void sbGravarDadosGeraisClick();

signals:
    void quitRequested();

private:
    std::unique_ptr<Ui::InstitutionPage> ui;
    Desk &m_desk;
    DataBinder *m_binder = nullptr;
};

} // namespace vellacor
