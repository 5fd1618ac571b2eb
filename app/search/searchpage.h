#pragma once
// "Relatórios": the search over all campuses. Holds the campus list
// (QryCampus) and the year list (QryAno) that the main window opens.

#include <QWidget>
#include <memory>

namespace Ui { class SearchPage; }

namespace vellacor {

class Dataset;
struct Desk;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(Desk &desk, QWidget *parent = nullptr);
    ~SearchPage() override;

    Dataset &campusList() { return *m_campusList; }
    Dataset &yearList() { return *m_yearList; }

    // Opens the campus list and selects all campuses (at the main window's creation).
    void openCampusList();
    // Opens the year list unless it is open: years are read once per run.
    void openYearList();
    // Selects "<<TODOS>>" in "Ano:".
    void selectAllYears();
    // The chosen campus key (-1 for all campuses) and year text.
    int chosenCampus() const;
    QString chosenYear() const;
    void closeLists();

private:
    void fillCampusChoice();
    void fillYearChoice();

    std::unique_ptr<Ui::SearchPage> ui;
    Desk &m_desk;
    std::unique_ptr<Dataset> m_campusList;
    std::unique_ptr<Dataset> m_yearList;
};

} // namespace vellacor
