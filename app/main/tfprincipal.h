#pragma once
// The desk's main window: its connection and standing datasets, the seven
// tabs, the status bar naming the current campus and the campus change.

#include "desk.h"
#include "settings.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QPushButton;

namespace Ui { class TFPrincipal; }

namespace vellacor {

class CampusPage;
class ImportPage;
class InstitutionPage;
class ObservationsPage;
class PrintPage;
class SearchPage;
class StudentPage;
class TfExport;

class TFPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // Connects to the database and opens the standing datasets (FormCreate
    // included); throws DbError when the database cannot be reached.
    explicit TFPrincipal(const Settings &settings, QWidget *parent = nullptr);
    ~TFPrincipal() override;

    // The login's values, set before the window is first shown.
    void setLoginValues(int campusCode, const QString &profile, qint64 user = 0);

    void FormCreate();
    // The first showing after the login (see showEvent).
    void FormActivate();
    void PageControl1Change(int index);
    void FormClose();
    void BitBtnMudarCampusClick();
    void SpeedButton15Click();  // every "&Sair"
    void AbrirUnidade();

    Desk &desk() { return *m_desk; }
    QString statusCampusText() const;
    // Asked when the window is closed while an import runs.
    static QString stopImportQuestion();
    QPushButton *campusChangeButton() const { return m_campusButton; }
    InstitutionPage *institutionPage() const { return m_institutionPage; }
    CampusPage *campusPage() const { return m_campusPage; }
    ObservationsPage *observationsPage() const { return m_observationsPage; }
    SearchPage *searchPage() const { return m_searchPage; }
    StudentPage *studentPage() const { return m_studentPage; }
    TfExport *exportWindow() const { return m_export; }

    // How the campus change asks for the campus; tests answer it without the picker.
    using CampusPicker = std::function<int(const DatabaseSettings &, int current, QWidget *parent)>;
    void setCampusPicker(CampusPicker picker) { m_pickCampus = std::move(picker); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createPages();
    void addPage(QWidget *tab, QWidget *page);
    void runGuarded(const std::function<void()> &action);

    std::unique_ptr<Ui::TFPrincipal> ui;
    Settings m_settings;
    std::unique_ptr<Desk> m_desk;  // the connection and the standing datasets

    QLabel *m_statusCampus = nullptr;
    QPushButton *m_campusButton = nullptr;
    ImportPage *m_importPage = nullptr;
    InstitutionPage *m_institutionPage = nullptr;
    CampusPage *m_campusPage = nullptr;
    ObservationsPage *m_observationsPage = nullptr;
    SearchPage *m_searchPage = nullptr;
    StudentPage *m_studentPage = nullptr;
    PrintPage *m_printPage = nullptr;
    TfExport *m_export = nullptr;
    CampusPicker m_pickCampus;
    bool m_activated = false;
    bool m_closed = false;
    bool m_closeAfterImport = false;  // the user chose to stop the import and close
};

} // namespace vellacor
