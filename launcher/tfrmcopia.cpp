#include "tfrmcopia.h"

#include "programsetup.h"
#include "prompter.h"
#include "ui_tfrmcopia.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>

namespace vellacor::pardelo {

TfrmCopia::TfrmCopia(UpdateJob job, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfrmCopia>()),
      m_job(std::move(job)),
      m_progress(std::make_shared<UpdateProgress>())
{
    ui->setupUi(this);
    showNoTitle(this);
    setFixedSize(395, 433);
    setModal(true);
    ui->imFigura->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(128, 128)
                                .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &TfrmCopia::showReceived);
    connect(&m_watcher, &QFutureWatcher<UpdateOutcome>::finished, this, &TfrmCopia::transferEnded);
    connect(ui->btCancelar, &QPushButton::clicked, this, &TfrmCopia::btCancelarClick);
}

TfrmCopia::~TfrmCopia()
{
    if (m_watcher.isRunning()) {
        m_progress->cancel = true;
        m_watcher.waitForFinished();
    }
}

void TfrmCopia::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    if (!m_started) {
        m_started = true;
        // After the window has painted once, so it is seen before the transfer.
        QTimer::singleShot(0, this, &TfrmCopia::FormActivate);
    }
}

void TfrmCopia::FormActivate()
{
    ui->anCopia->setRange(0, 0);  // busy: keeps moving until the transfer ends
    showReceived();
    m_progressTimer.start();
    m_watcher.setFuture(QtConcurrent::run(
        [job = m_job, progress = m_progress] { return installRelease(job, progress.get()); }));
}

void TfrmCopia::btCancelarClick()
{
    if (!isTransferring())
        return;
    m_progress->cancel = true;
    ui->btCancelar->setEnabled(false);
}

void TfrmCopia::transferEnded()
{
    m_progressTimer.stop();
    m_outcome = m_watcher.result();
    ui->anCopia->setRange(0, 1);
    ui->anCopia->setValue(m_outcome.installed ? 1 : 0);
    ui->btCancelar->setEnabled(false);
    showReceived();
    // The user who cancelled knows; any other failure is explained.
    if (!m_outcome.installed && !m_outcome.cancelled)
        prompter().error(m_outcome.error);
    QTimer::singleShot(1, this, &QDialog::accept);
}

void TfrmCopia::showReceived()
{
    const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
    const qint64 received = m_progress->received, total = m_progress->total;
    ui->lbRecebidos->setText(total >= 0 ? QStringLiteral("%1 de %2 bytes recebidos").arg(ptBr.toString(received), ptBr.toString(total))
                                        : QStringLiteral("%1 bytes recebidos").arg(ptBr.toString(received)));
}

void TfrmCopia::reject()
{
    if (isTransferring())
        btCancelarClick();
    else
        QDialog::reject();
}

void TfrmCopia::closeEvent(QCloseEvent *event)
{
    // The window closes itself once the cancelled transfer has ended.
    if (isTransferring()) {
        btCancelarClick();
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

} // namespace vellacor::pardelo
