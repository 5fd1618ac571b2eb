#pragma once
// "Emissões": the prints of one candidate from the register, and for
// profile "A" the cancellation of a spoiled or withdrawn print with its reason.

#include "printregister.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfEmissoes;
}

namespace vellacor {

class Desk;

class TfEmissoes : public QDialog {
    Q_OBJECT
public:
    TfEmissoes(const Desk &desk, const QString &registration, const QString &year, const QString &name,
               QWidget *parent = nullptr);
    ~TfEmissoes() override;

    // "Cancelar emissão": the selected print, after confirmation.
    void btCancelarEmissaoClick();

private:
    void showPrints();
    void updateCancelButton();

    std::unique_ptr<Ui::TfEmissoes> ui;
    const Desk &m_desk;
    verification::PrintRegister m_register;
    QString m_registration, m_year;
    QList<verification::PrintRecord> m_prints;
};

} // namespace vellacor
