#pragma once
// "Emissões": the prints of one candidate from the register, or the print of
// a code typed or scanned from a sheet (read as the verification service
// reads it), and for profile "A" the cancellation of a spoiled or withdrawn
// print of the campus with its reason.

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
    // An empty registration: no candidate, the window starts at the code box.
    TfEmissoes(const Desk &desk, const QString &registration, const QString &year, const QString &name,
               QWidget *parent = nullptr);
    ~TfEmissoes() override;

    // "Localizar": the print with the code typed in "Código da folha:".
    void btLocalizarClick();
    // "Cancelar emissão": the selected print, after confirmation.
    void btCancelarEmissaoClick();

private:
    void showPrints();
    void showCandidate(const QString &name, const QString &registration, const QString &year,
                       const QString &campus = {});
    void fillTable();
    void updateCancelButton();

    std::unique_ptr<Ui::TfEmissoes> ui;
    const Desk &m_desk;
    verification::PrintRegister m_register;
    QString m_registration, m_year;
    QString m_foundCode;  // the print shown is the one of this code, not the candidate's
    QList<verification::PrintRecord> m_prints;
};

} // namespace vellacor
