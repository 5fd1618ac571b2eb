#pragma once
// The "Dados do Aluno" tab: find a candidate of the current campus by name,
// complete or correct the certificate row, enter the registry-book data and
// compose the registry text. Every box and the grid work on the desk's
// certificate dataset, which the import and the print tab share.

#include "studentrecords.h"

#include <QChar>
#include <QList>
#include <QWidget>
#include <utility>

class QLabel;
class QLineEdit;

namespace Ui {
class StudentPage;
}

namespace vellacor {

class Desk;
class DataBinder;
class DatasetModel;

class StudentPage : public QWidget {
    Q_OBJECT
public:
    // The desk's certificate dataset, campus and institution records must exist.
    StudentPage(Desk &desk, QWidget *parent = nullptr);
    ~StudentPage() override;

    // "Pesquisar": the rows of the current campus, any year, whose name
    // contains the typed text, accents and letter case aside; a search that
    // finds nobody says so.
    void btPesquisarAlunoClick();
    // "Editar": puts the current row into editing and opens the data group.
    void BTEditarClick();
    // "&Gravar": posts the row and narrows the grid to it, as one protected block.
    void sbGravarAlunoClick();
    // "Atualiza Texto": composes the registry text into the row being edited.
    void BtnAtualizaTextoRegistroClick();
    // Each character typed into the CPF box; a refused one becomes a null character.
    void DBECPFKeyPress(QChar &key);
    // "Histórico" (profile "A"): the changes of the current candidate, in a window.
    void btHistoricoClick();
    // "Dados do Titular" (profile "A"): everything stored about the holder of
    // the current candidate's CPF, as a PDF and a JSON beside it.
    void btDadosTitularClick();

    student::ControlStates controlStates() const { return m_states; }

signals:
    // "&Sair": the main window closes, which ends the program.
    void quitRequested();

private:
    void bindBoxes();
    // The five grade boxes of "Notas", each with its area's caption.
    QList<std::pair<QLineEdit *, QLabel *>> gradeBoxes() const;
    void installCharacterFilters();
    void apply(student::PageEvent event);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The current row of the certificate dataset, or a notice that there is none.
    bool hasCurrentCandidate() const;

    Ui::StudentPage *ui;
    Desk &m_desk;
    DataBinder *m_binder = nullptr;
    DatasetModel *m_model = nullptr;
    student::ControlStates m_states;
};

} // namespace vellacor
