#pragma once
// The download window: shown modally while the new desk is received on a
// worker thread, so the window keeps repainting and its busy animation keeps
// moving; it shows the bytes received and closes itself when the transfer ends.
// "Cancelar", Esc and closing the window stop the transfer; the window then
// closes as soon as the transfer has ended, leaving the old desk in place.

#include "updater.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QTimer>
#include <memory>

namespace Ui { class TfrmCopia; }

namespace vellacor::pardelo {

class TfrmCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCopia(UpdateJob job, QWidget *parent = nullptr);
    ~TfrmCopia() override;

    const UpdateOutcome &outcome() const { return m_outcome; }
    bool isTransferring() const { return m_watcher.isRunning(); }

    void reject() override;  // Esc: cancels a running transfer

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormActivate();
    void btCancelarClick();
    void transferEnded();
    void showReceived();

    std::unique_ptr<Ui::TfrmCopia> ui;
    UpdateJob m_job;
    std::shared_ptr<UpdateProgress> m_progress;
    QFutureWatcher<UpdateOutcome> m_watcher;
    QTimer m_progressTimer;
    UpdateOutcome m_outcome;
    bool m_started = false;
};

} // namespace vellacor::pardelo
