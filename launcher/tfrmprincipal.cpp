#include "tfrmprincipal.h"

#include "deskreplace.h"
#include "deskstart.h"
#include "programsetup.h"
#include "prompter.h"
#include "tfrmcopia.h"
#include "ui_tfrmprincipal.h"

#include <QCloseEvent>
#include <QScreen>

namespace vellacor::pardelo {

TfrmPrincipal::TfrmPrincipal(const Settings &settings, const DerivedNames &names, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfrmPrincipal>()),
      m_settings(settings),
      m_names(names)
{
    ui->setupUi(this);
    showNoTitle(this);
    setFixedSize(426, 437);
    connect(ui->btAtualizar, &QPushButton::clicked, this, &TfrmPrincipal::btAtualizarClick);
    connect(ui->btFechar, &QPushButton::clicked, this, &TfrmPrincipal::btFecharClick);

    m_connection = std::make_unique<Connection>(m_settings.database, QStringLiteral("TfrmPrincipal"));
    m_check = checkForUpdate(m_connection->name(), m_names.applicationKey, m_names.deskPath);
    if (m_check.parameterError())
        prompter().notice(parameterErrorMessage());
    else if (m_check.releaseIsNewer())
        ui->mmAtualizacao->setPlainText(m_check.releaseText(m_names.applicationKey));
}

TfrmPrincipal::~TfrmPrincipal() = default;

void TfrmPrincipal::start()
{
    if (m_check.parameterError() || m_check.releaseIsNewer()) {
        show();
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        return;
    }
    handOver();
}

void TfrmPrincipal::handOver()
{
    if (m_handingOver)
        return;
    m_handingOver = true;
    hide();
    if (m_check.releaseIsNewer()) {
        TfrmCopia copia(UpdateJob{m_settings, m_names, *m_check.releaseMoment});
        copia.exec();
    }
    // After a failed download the desk already present is started as it is.
    m_deskStarted = startDesk(m_names.deskPath, m_settings.launchMarker);
    if (m_deskStarted)
        removeOldCopy(m_names.deskPath);
    finish();
}

void TfrmPrincipal::btAtualizarClick()
{
    handOver();
}

void TfrmPrincipal::btFecharClick()
{
    close();
}

void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the launcher without starting the desk.
    m_handingOver = true;
    QWidget::closeEvent(event);
    finish();
}

void TfrmPrincipal::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

} // namespace vellacor::pardelo
