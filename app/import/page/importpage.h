#pragma once
// The "Importar" tab: the certificate year, the import of a results file into
// certificate rows of the current campus, the grid of the rows saved in the
// run and the list of the file's lines that were not imported.

#include "resultsimporter.h"

#include <QWidget>

namespace Ui {
class ImportPage;
}

namespace vellacor {

class Desk;
class DatasetModel;

// The re-import question as the tab asks it: a box with the five answers,
// "&Não" the one for closing it.
class ReimportBox : public ReimportQuestion {
public:
    ResultsImporter::ReimportAnswer ask(const QString &name, const QString &registrationNumber) override;
};

class ImportPage : public QWidget {
    Q_OBJECT
public:
    // The desk's certificate dataset must exist; the grid shows it.
    ImportPage(Desk &desk, QWidget *parent = nullptr);
    ~ImportPage() override;

    // "&Importar Arquivo": year check, file dialog, the run with its progress window.
    void sbImportarClick();

    // What the tab says of the code page the file was read in.
    static QString encodingText(const QString &encodingName);

    // Whether a run is going on, and asking it to stop between two lines
    // (it then ends as at the end of the file, showing what it saved).
    bool isImporting() const { return m_importer != nullptr; }
    void stopImport();

signals:
    // "&Sair": the main window closes, which ends the program.
    void quitRequested();
    // Around the run itself (after the file dialog): the other pages wait.
    void importStarted();
    void importFinished();

private:
    Ui::ImportPage *ui;
    Desk &m_desk;
    DatasetModel *m_model = nullptr;
    ResultsImporter *m_importer = nullptr;  // while a run lasts
};

} // namespace vellacor
