#pragma once
// The launcher window. Created at start-up, it runs the update check over its
// own database connection; it is shown only when there is a newer release to
// offer or the release records are wrong, and otherwise hands over at once.

#include "connection.h"
#include "derivednames.h"
#include "releasequery.h"
#include "settings.h"

#include <QWidget>
#include <memory>

namespace Ui { class TfrmPrincipal; }

namespace vellacor::pardelo {

class TfrmPrincipal : public QWidget {
    Q_OBJECT
public:
    // Opens the connection and runs the update check; throws DbError when the
    // database cannot be reached or the query fails.
    TfrmPrincipal(const Settings &settings, const DerivedNames &names, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    const UpdateCheck &check() const { return m_check; }
    const DerivedNames &names() const { return m_names; }

    // Shows the window when the user has something to decide, otherwise
    // hands over at once without showing it.
    void start();
    // Downloads when the release is newer, then starts the desk (at most once
    // per run) and reports finished().
    void handOver();
    bool isFinished() const { return m_finished; }
    bool deskStarted() const { return m_deskStarted; }

signals:
    // The launcher's work is over: the program ends.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btAtualizarClick();
    void btFecharClick();
    void finish();

    std::unique_ptr<Ui::TfrmPrincipal> ui;
    Settings m_settings;
    DerivedNames m_names;
    std::unique_ptr<Connection> m_connection;
    UpdateCheck m_check;
    bool m_handingOver = false;
    bool m_deskStarted = false;
    bool m_finished = false;
};

} // namespace vellacor::pardelo
