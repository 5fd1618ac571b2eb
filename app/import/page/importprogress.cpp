/*
 * Draws the import's two counters and passes on the wish to stop. Each redraw also processes
 * pending events, which is how a cancel click gets through while the caller is busy with lines.
 * Nothing here ends the run: a signal is all that goes out.
 */
#include "importprogress.h"

#include "ui_importprogress.h"

#include <QCoreApplication>

namespace vellacor {

namespace {
constexpr int repaintIntervalMs = 200;
}

ImportProgress::ImportProgress(QWidget *parent) : QDialog(parent), ui(new Ui::ImportProgress)
{
    ui->setupUi(this);
    connect(ui->btCancelar, &QPushButton::clicked, this, &ImportProgress::btCancelarClick);
}

ImportProgress::~ImportProgress()
{
    delete ui;
}

void ImportProgress::showCounts(int linesRead, int rowsSaved)
{
    // A call within 200 ms of the last redraw is dropped, not deferred, so its counts never show
    // unless a later call brings them.
    if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < repaintIntervalMs)
        return;
    showCountsNow(linesRead, rowsSaved);
}

void ImportProgress::showCountsNow(int linesRead, int rowsSaved)
{
    m_sinceRepaint.start();
    ui->lbLinhasLidas->setText(QString::number(linesRead));
    ui->lbRegistrosGravados->setText(QString::number(rowsSaved));
    repaint();  // painted now, also when a question box opens next
    QCoreApplication::processEvents();
}

void ImportProgress::btCancelarClick()
{
    // Esc still gets here through reject() once the button is disabled, so the signal can be
    // emitted more than once.
    ui->btCancelar->setEnabled(false);
    ui->lbSituacao->setText(QStringLiteral("Cancelando..."));
    emit cancelRequested();
}

void ImportProgress::reject()
{
    // The window closes when the run ends, not before.
    btCancelarClick();
}

} // namespace vellacor
