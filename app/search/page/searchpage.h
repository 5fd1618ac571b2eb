#pragma once
// "Relatórios": the search over all campuses by campus, year, registry
// state and name, the grid of the result with the number of rows found, the
// landscape listing of the result and the hand-over of the search to the
// export window. Holds the campus list (QryCampus) and the year list (QryAno)
// that the main window opens.
//
// The grid reads the rows where it looks, a block at a time (ResultWindow),
// and the number found comes from a count taken once the first rows are in
// sight. The listing and the export read the search from the engine again
// (QryRelatorio holds its statement and inputs), never from the grid.

#include "dataset.h"
#include "resultwindow.h"
#include "searchstatement.h"

#include <QEvent>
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
    // QryRelatorio: the statement and inputs of the last search that ran,
    // none before the first; it is open only while the listing or the
    // export reads it.
    Dataset &result() { return *m_result; }
    // The rows of the last search as the grid shows them.
    search::ResultWindow &rows() { return m_rows; }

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
    // The choices as they stand on the tab.
    search::SearchChoice searchChoice() const;
    // Closes the search result and both lists (when the main window closes).
    void closeLists();

    // "Pesquisar": the search with the choices on the tab, its first rows in
    // the grid and then the number found; a database error is shown and
    // leaves the grid empty.
    void btPesquisarClick();
    // "Imprimir": the listing of the last search's rows to the print preview,
    // captioned with the campus, year and order as they stand now.
    void btImprimirClick();
    // "Exportar": asks for the export window over the last search, read
    // from the engine again.
    void btExportarClick();

signals:
    // The main window shows the export window modally over this dataset:
    // the last search's statement and inputs (result()), opened for the
    // writers, which walk its rows; a dataset that is not open (no search
    // yet) lists no columns.
    void exportRequested(vellacor::Dataset *result);
    // The number of rows the last search found is known (and shown).
    void rowsCounted(int rows);

protected:
    bool event(QEvent *event) override;

private:
    static QEvent::Type countEvent();
    void fillCampusChoice();
    void fillYearChoice();
    QString chosenCampusText() const;
    // Counts the rows of the open search, once its first rows are painted.
    void countRows();
    void showCount();
    // Opens QryRelatorio for the listing or the export; false after an error (shown).
    bool openResult();

    std::unique_ptr<Ui::SearchPage> ui;
    Desk &m_desk;
    std::unique_ptr<Dataset> m_campusList;
    std::unique_ptr<Dataset> m_yearList;
    std::unique_ptr<Dataset> m_result;
    bool m_searched = false;  // m_result holds a search that ran
    search::ResultWindow m_rows;
    class ResultModel *m_model = nullptr;
};

} // namespace vellacor
