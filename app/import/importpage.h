#pragma once
// The "Importar" tab: the certificate year, the import of a results file into
// certificate rows of the current campus, the grid of the rows saved in the
// run and the list of the file's lines that were not imported.

#include <QWidget>

namespace Ui {
class ImportPage;
}

namespace vellacor {

struct Desk;
class DatasetModel;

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

signals:
    // "&Sair": the main window closes, which ends the program.
    void quitRequested();

private:
    Ui::ImportPage *ui;
    Desk &m_desk;
    DatasetModel *m_model = nullptr;
};

} // namespace vellacor
