#pragma once
// "Dados da Observação": the observation of each exam year. Browsing is open
// to every user; "&Novo" and "Editar" only to profile "A".

#include <QWidget>
#include <memory>

namespace Ui { class ObservationsPage; }

namespace vellacor {

class DataBinder;
class Desk;

class ObservationsPage : public QWidget {
    Q_OBJECT
public:
    explicit ObservationsPage(Desk &desk, QWidget *parent = nullptr);
    ~ObservationsPage() override;

    void BtnNovoClick();
    void BtnEditarClick();
    void sbGravarObservacaoClick();
    // Esc: drops the change being edited and shows the year list again.
    void abandonChange();
    // "Editar" and "&Novo" follow the profile (set at every activation).
    void setEditingAllowed(bool allowed);

signals:
    void quitRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showEditArrangement();
    void showBrowseArrangement();

    std::unique_ptr<Ui::ObservationsPage> ui;
    Desk &m_desk;
    DataBinder *m_binder = nullptr;
};

} // namespace vellacor
