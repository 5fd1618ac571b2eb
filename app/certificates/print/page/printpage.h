#pragma once
// The "Imprimir" tab: the candidate search, the grid of the certificate
// dataset, the values the documents quote (issue date, copy, rector, registry
// book, signing staff) and the four sub-tabs whose "&Imprimir" buttons print
// the chosen document for every row of the dataset.

#include "printworkflow.h"

#include <QWidget>
#include <memory>

namespace Ui {
class PrintPage;
}

namespace vellacor {

class DatasetModel;
class Settings;
class Desk;

class PrintPage : public QWidget {
    Q_OBJECT
public:
    // The desk's certificate dataset must exist; the grid shows it and the
    // boxes keep its print values current.
    PrintPage(Desk &desk, const Settings &settings, QWidget *parent = nullptr);
    ~PrintPage() override;

    // "Pesquisar": the search by name and year.
    void btPesquisarImpClick();
    // Every "&Imprimir": the document of the active sub-tab and its choice.
    void sbImprimirClick();

    // "Emissões...": the register's prints of the grid's current candidate,
    // and any print by the code on its sheet.
    void btEmissoesClick();

    // The document the tab's current sub-tab and choices name.
    report::Document chosenDocument() const;

signals:
    // Every "&Sair": the main window closes, which ends the program.
    void quitRequested();

private:
    void connectPrintValues();
    void readPrintValues();

    std::unique_ptr<Ui::PrintPage> ui;
    Desk &m_desk;
    CertificatePrinter m_printer;
    DatasetModel *m_model = nullptr;
};

} // namespace vellacor
