#pragma once
// "Relatórios": the search over all campuses by campus, year and registry
// state, the grid of the result (QryRelatorio), the landscape listing of the
// result and the hand-over of the result to the export window. Holds the
// campus list (QryCampus) and the year list (QryAno) that the main window opens.

#include "dataset.h"
#include "searchstatement.h"

#include <QWidget>
#include <memory>

namespace Ui { class SearchPage; }

namespace vellacor {

class Desk;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(Desk &desk, QWidget *parent = nullptr);
    ~SearchPage() override;

    Dataset &campusList() { return *m_campusList; }
    Dataset &yearList() { return *m_yearList; }
    // QryRelatorio: the rows of the last search, closed before the first one.
    Dataset &result() { return *m_result; }

    // Opens the campus list and selects all campuses (at the main window's creation).
    void openCampusList();
    // Opens the year list unless it is open: years are read once per run.
    void openYearList();
    // Selects "<<TODOS>>" in "Ano:".
    void selectAllYears();
    // The chosen campus key (-1 for all campuses) and year text.
    int chosenCampus() const;
    QString chosenYear() const;
    // What the listing is, as a file name without extension: the campus and
    // the year chosen ("certificados-campus-norte-2012").
    QString listingFileName() const;
    // The same as a title ("Campus Norte 2012"), the name of an exported sheet.
    QString listingTitle() const;
    // The four choices as they stand on the tab.
    search::SearchChoice searchChoice() const;
    // Closes the search result and both lists (when the main window closes).
    void closeLists();

    // "Pesquisar": the result reopened with the choices on the tab; a
    // database error is shown and leaves the result closed.
    void btPesquisarClick();
    // "Imprimir": the listing of the last search's rows to the print preview,
    // captioned with the campus, year and order as they stand now.
    void btImprimirClick();
    // "Exportar": asks for the export window over the result.
    void btExportarClick();

signals:
    // The main window shows the export window modally over this dataset.
    void exportRequested(vellacor::Dataset *result);

private:
    void fillCampusChoice();
    void fillYearChoice();
    QString chosenCampusText() const;

    std::unique_ptr<Ui::SearchPage> ui;
    Desk &m_desk;
    std::unique_ptr<Dataset> m_campusList;
    std::unique_ptr<Dataset> m_yearList;
    std::unique_ptr<Dataset> m_result;
};

} // namespace vellacor
