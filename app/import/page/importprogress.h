#pragma once
// The window shown while a results file is imported: lines read, rows saved
// and a button that stops the run between two lines. It is not modal: the
// main window disables its pages for the run and can still be closed.

#include <QDialog>
#include <QElapsedTimer>

namespace Ui {
class ImportProgress;
}

namespace vellacor {

class ImportProgress : public QDialog {
    Q_OBJECT
public:
    explicit ImportProgress(QWidget *parent = nullptr);
    ~ImportProgress() override;

    // Shows the counts and lets the window repaint; cheap enough to call
    // after every line (it repaints a few times a second at most).
    void showCounts(int linesRead, int rowsSaved);
    // The same at once, whatever the last repaint (before a question box opens).
    void showCountsNow(int linesRead, int rowsSaved);

signals:
    void cancelRequested();

protected:
    void reject() override;  // Esc and the window's close button cancel too

private:
    void btCancelarClick();

    Ui::ImportProgress *ui;
    QElapsedTimer m_sinceRepaint;
};

} // namespace vellacor
