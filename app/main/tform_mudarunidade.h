#pragma once
// The campus picker: its own connection, the list of all campuses by code,
// positioned on the current campus; "OK" or Enter in the list closes it.

#include <QDialog>
#include <memory>

namespace Ui { class TForm_MudarUnidade; }

namespace vellacor {

class Connection;
class Dataset;
struct DatabaseSettings;

class TForm_MudarUnidade : public QDialog {
    Q_OBJECT
public:
    // Opens the connection and the campus list; throws DbError.
    TForm_MudarUnidade(const DatabaseSettings &settings, int currentCampus, QWidget *parent = nullptr);
    ~TForm_MudarUnidade() override;

    // The CODUNIDADE of the campus the list shows.
    int chosenCampus() const;
    void btnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;  // DBLookupComboBoxUnidadesKeyDown

private:
    std::unique_ptr<Ui::TForm_MudarUnidade> ui;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Dataset> m_campuses;
    int m_currentCampus = 0;
};

// Runs a campus change: shows the picker modally and returns the chosen campus
// (the current one when nothing changed). Throws DbError.
int pickCampus(const DatabaseSettings &settings, int currentCampus, QWidget *parent);

} // namespace vellacor
