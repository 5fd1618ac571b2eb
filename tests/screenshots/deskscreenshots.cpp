// The desk's windows photographed for the user's guide (tools/screenshots.sh).
//
// A test-only entry point: the desk's own start-up (settings, login window,
// main window, Qt prompter) over the database the script prepared, run on an
// X server and driven the way a clerk would, through the windows' controls
// found by their object names. Each photograph is the X server's picture of
// one window. A control that is missing, or a state that does not come,
// ends the run with a message naming the step.
//
//   desk_screenshots SHOTS_FOLDER RESULTS_FILE
//
// The password of user 1001 comes on standard input. The files the desk
// saves go where its dialogs start: the user's documents folder.

#include "certificatetexts.h"
#include "filefolders.h"
#include "programsetup.h"
#include "qtprompter.h"
#include "settings.h"
#include "startup.h"
#include "tfrmsenha.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace vellacor;

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "desk_screenshots: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);  // from inside any modal loop
}

// On screen and drawn by the X server.
bool shown(const QWidget *w)
{
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

// The visible top-level window of that class, if any.
QWidget *window(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className) && shown(w))
            return w;
    return nullptr;
}

QWidget *need(const char *className)
{
    QWidget *w = window(className);
    if (!w)
        fail(QStringLiteral("no window %1 on screen").arg(QLatin1String(className)));
    return w;
}

template<class T> T *child(QWidget *in, const char *name)
{
    T *w = in->findChild<T *>(QLatin1String(name));
    if (!w)
        fail(QStringLiteral("%1 has no %2").arg(in->objectName(), QLatin1String(name)));
    return w;
}

// The message box on top, once it is drawn.
QMessageBox *box()
{
    auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return shown(b) ? b : nullptr;
}

// The box's button whose caption, without its accelerator, is `caption`;
// with no caption, its default button.
QAbstractButton *boxButton(QMessageBox *b, const QString &caption = {})
{
    if (caption.isEmpty() && b->defaultButton())
        return b->defaultButton();
    for (QAbstractButton *button : b->buttons())
        if (caption.isEmpty() || QString(button->text()).remove(u'&') == caption)
            return button;
    fail(QStringLiteral("the box \"%1\" has no button %2").arg(b->text().left(60), caption));
}

QAction *toolAction(QWidget *window, const QString &caption)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (QString(action->text()).remove(u'&') == caption)
                return action;
    fail(QStringLiteral("%1 has no tool button %2").arg(window->windowTitle(), caption));
}

// Typed key by key, as a clerk types, after what the box held is selected.
void type(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    box->home(false);
    QTest::keyClicks(box, text);
}

// The steps of the tour, each run when the state it waits for has come.
class Tour : public QObject {
public:
    explicit Tour(const QString &shotsFolder) : m_shots(shotsFolder)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Tour::tick);
    }

    Tour &when(const QString &what, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.append({what, std::move(ready), std::move(act)});
        return *this;
    }
    // Once no window of the desk but the main window is open.
    Tour &then(const QString &what, std::function<void()> act)
    {
        return when(what, [] { return !QApplication::activeModalWidget(); }, std::move(act));
    }
    // A message box comes: photographed under `shot` (unless empty), then
    // answered with the button of that caption (its default without one).
    Tour &answerBox(const QString &what, const QString &shot, const QString &caption = {})
    {
        return when(what, [] { return box() != nullptr; }, [this, shot, caption] {
            QMessageBox *b = box();
            if (!shot.isEmpty())
                photograph(b, shot);
            press(boxButton(b, caption));
        });
    }

    // Pressed from the event loop, so that a window it opens runs its own
    // loop below no step of the tour; the next step waits until it is pressed.
    void press(QAbstractButton *button)
    {
        m_pressing = true;
        QMetaObject::invokeMethod(button, [this, button] {
            m_pressing = false;
            button->click();
        }, Qt::QueuedConnection);
    }
    void trigger(QAction *action)
    {
        m_pressing = true;
        QMetaObject::invokeMethod(action, [this, action] {
            m_pressing = false;
            action->trigger();
        }, Qt::QueuedConnection);
    }

    void start()
    {
        m_sinceStep.start();
        m_timer.start();
    }
    bool finished() const { return m_steps.isEmpty(); }

    // The X server's picture of the window, as it stands once its pending
    // layouts and paints are done.
    void photograph(QWidget *w, const QString &name)
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        w->repaint();
        const QPixmap picture = w->screen()->grabWindow(w->winId());
        const QString path = QDir(m_shots).filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path))
            fail(QStringLiteral("could not write %1").arg(path));
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }

private:
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void tick()
    {
        if (m_steps.isEmpty()) {
            m_timer.stop();
            return;
        }
        if (m_pressing)
            return;
        if (!m_steps.first().ready()) {
            if (m_sinceStep.elapsed() > 60'000)
                fail(QStringLiteral("waited a minute for: %1").arg(m_steps.first().what));
            return;
        }
        const Step step = m_steps.takeFirst();
        step.act();
        m_sinceStep.restart();
    }

    QString m_shots;
    QList<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_sinceStep;
    bool m_pressing = false;
};

// The real boxes and preview; the file dialogs answered as a clerk who takes
// what they offer: the results file given, and the suggested name in the
// folder the dialog starts in.
class TourPrompter : public QtPrompter {
public:
    explicit TourPrompter(QString results) : m_results(std::move(results)) {}

    QString openFile(const QString &, const QStringList &, const QString &) override { return m_results; }
    QString saveFile(const QString &kind, const QString &suggestedName, const QStringList &, const QString &) override
    {
        m_lastSaved = QDir(startFolder(kind)).filePath(QFileInfo(suggestedName).fileName());
        return m_lastSaved;
    }
    QString lastSaved() const { return m_lastSaved; }

private:
    QString m_results, m_lastSaved;
};

QWidget *mainWindow() { return window("vellacor::TFPrincipal"); }

void showTab(const char *tab)
{
    QWidget *main = need("vellacor::TFPrincipal");
    auto *tabs = child<QTabWidget>(main, "PageControl1");
    tabs->setCurrentWidget(child<QWidget>(main, tab));
}

bool importRunning()
{
    QWidget *main = mainWindow();
    return !main || !child<QWidget>(main, "centralwidget")->isEnabled();
}

void planTour(Tour &tour, const QString &password, const TourPrompter &files)
{
    // The login window, filled in.
    tour.when("the login window", [] { return window("vellacor::TFrmSenha"); }, [&tour, password] {
        QWidget *login = need("vellacor::TFrmSenha");
        type(child<QLineEdit>(login, "edtMatricula"), QStringLiteral("1001"));
        type(child<QLineEdit>(login, "edtSenha"), password);
        tour.photograph(login, QStringLiteral("login"));
        tour.press(child<QAbstractButton>(login, "btnOK"));
    });

    // A year's import: the summary, then the tab with what was saved and rejected.
    tour.when("the main window", [] { return mainWindow() && !QApplication::activeModalWidget(); }, [&tour] {
        showTab("tsImportar");
        QWidget *main = need("vellacor::TFPrincipal");
        type(child<QLineEdit>(main, "meAnoCertificado"), QStringLiteral("2012"));
        tour.press(child<QAbstractButton>(main, "sbImportar"));
    });
    const auto importEnded = [] { return box() || (!importRunning() && !QApplication::activeModalWidget()); };
    tour.when("the end of the import", importEnded, [&tour] {
        if (QMessageBox *b = box()) {
            tour.photograph(b, QStringLiteral("importacao-resumo"));
            tour.press(boxButton(b));
        }
    });
    tour.then("the import tab", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        tour.photograph(main, QStringLiteral("importacao"));
        // The same file again: the question about candidates already imported.
        tour.press(child<QAbstractButton>(main, "sbImportar"));
    });
    tour.answerBox("the re-import question", QStringLiteral("importacao-pergunta"), QStringLiteral("Não para todos"));
    tour.when("the end of the second import", importEnded, [&tour] {
        if (QMessageBox *b = box())
            tour.press(boxButton(b));
    });

    // A candidate's data completed and saved.
    tour.then("the student tab", [&tour] {
        showTab("tsDadosAlunos");
        QWidget *main = need("vellacor::TFPrincipal");
        type(child<QLineEdit>(main, "edNomeAluno"), QStringLiteral("OLIVEIRA"));
        tour.press(child<QAbstractButton>(main, "btPesquisarAluno"));
    });
    tour.then("editing the candidate", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        if (child<QTableView>(main, "dbgAlunos")->model()->rowCount() == 0)
            fail(QStringLiteral("the student search found nobody"));
        child<QAbstractButton>(main, "BTEditar")->click();
        type(child<QLineEdit>(main, "DBECidadeNasc"), QStringLiteral("ZELVARIA"));
        type(child<QLineEdit>(main, "DBEEstadoNasc"), QStringLiteral("ZV"));
        type(child<QLineEdit>(main, "DBENomePai"), QStringLiteral("ANTONIO CARLOS DE OLIVEIRA"));
        type(child<QLineEdit>(main, "DBEDtConclusao"), QStringLiteral("15/12/2012"));
        auto *sex = child<QComboBox>(main, "DBCBSexo");
        if (sex->lineEdit())
            type(sex->lineEdit(), QStringLiteral("Masculino"));
        else
            sex->setCurrentText(QStringLiteral("Masculino"));
        type(child<QLineEdit>(main, "DBENrLivro"), QStringLiteral("3"));
        type(child<QLineEdit>(main, "DBENrFolha"), QStringLiteral("27"));
        type(child<QLineEdit>(main, "DBENrPasta"), QStringLiteral("12"));
        type(child<QLineEdit>(main, "DBEDataReg"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        tour.press(child<QAbstractButton>(main, "BtnAtualizaTextoRegistro"));
    });
    tour.then("saving the candidate", [&tour] {
        tour.press(child<QAbstractButton>(need("vellacor::TFPrincipal"), "sbGravarAluno"));
    });
    tour.answerBox("the box after saving", QString());
    tour.then("the saved candidate", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        tour.photograph(main, QStringLiteral("aluno"));
        auto *tabs = child<QTabWidget>(main, "pcDadosAluno");
        tabs->setCurrentWidget(child<QWidget>(main, "tsNotas"));
        tour.photograph(main, QStringLiteral("aluno-notas"));
        tabs->setCurrentWidget(child<QWidget>(main, "tsDados"));
        tour.press(child<QAbstractButton>(main, "btHistorico"));
    });
    tour.when("the history window", [] { return window("vellacor::HistoryWindow"); }, [&tour] {
        QWidget *history = need("vellacor::HistoryWindow");
        tour.photograph(history, QStringLiteral("historico"));
        tour.press(child<QAbstractButton>(history, "btFechar"));
    });

    // The institution, the campus and the observations.
    tour.then("the record tabs", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        showTab("tsDadosCertificado");
        tour.photograph(main, QStringLiteral("dados-gerais"));
        showTab("tsDadosUnidade");
        tour.photograph(main, QStringLiteral("dados-unidade"));
        showTab("tsDadosObservacao");
        tour.photograph(main, QStringLiteral("observacoes"));
    });

    // A print the checks stop (a candidate without birthplace), then the
    // certificate of the candidate completed above, saved as PDF.
    tour.then("the print tab", [&tour] {
        showTab("tsImprimir");
        QWidget *main = need("vellacor::TFPrincipal");
        type(child<QLineEdit>(main, "edData"), DataExtenso(QDate::currentDate()));
        type(child<QLineEdit>(main, "EDVia"), QStringLiteral("1"));
        type(child<QLineEdit>(main, "meAno"), QStringLiteral("2012"));
        child<QRadioButton>(main, "rbFrenteVersoCertificado")->setChecked(true);
        type(child<QLineEdit>(main, "edNomeAlunoImp"), QStringLiteral("SANTOS"));
        tour.press(child<QAbstractButton>(main, "btPesquisarImp"));
    });
    tour.then("printing a candidate without birthplace", [&tour] {
        tour.press(child<QAbstractButton>(need("vellacor::TFPrincipal"), "sbImprimirCertificado"));
    });
    tour.when("the checks before the print", [] { return box() || window("vellacor::PrintPreviewDialog"); },
              [&tour] {
                  if (QMessageBox *b = box()) {
                      tour.photograph(b, QStringLiteral("imprimir-conferencia"));
                      QTest::keyClick(b, Qt::Key_Escape);  // not printing
                  } else {
                      QTest::keyClick(need("vellacor::PrintPreviewDialog"), Qt::Key_Escape);
                  }
              });
    tour.then("the print tab again", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        type(child<QLineEdit>(main, "edNomeAlunoImp"), QStringLiteral("OLIVEIRA"));
        tour.press(child<QAbstractButton>(main, "btPesquisarImp"));
    });
    tour.then("the print tab with the candidate", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        tour.photograph(main, QStringLiteral("imprimir"));
        tour.press(child<QAbstractButton>(main, "sbImprimirCertificado"));
    });
    tour.when("the print preview", [] { return window("vellacor::PrintPreviewDialog"); }, [&tour] {
        QWidget *preview = need("vellacor::PrintPreviewDialog");
        toolAction(preview, QStringLiteral("Página inteira"))->trigger();
        tour.photograph(preview, QStringLiteral("previa"));
        tour.trigger(toolAction(preview, QStringLiteral("Salvar PDF")));
    });
    // Saved when the file is there and the preview is on top again, or
    // when the box that says so comes.
    tour.when("the PDF saved",
              [&files] {
                  QWidget *preview = window("vellacor::PrintPreviewDialog");
                  return box() || (QFile::exists(files.lastSaved()) && QApplication::activeModalWidget() == preview);
              },
              [&tour] {
                  if (QMessageBox *b = box()) {
                      tour.photograph(b, QStringLiteral("previa-pdf"));
                      tour.press(boxButton(b));
                  }
              });
    tour.when("the preview after the PDF", [] { return !box() && window("vellacor::PrintPreviewDialog"); }, [&tour] {
        tour.trigger(toolAction(need("vellacor::PrintPreviewDialog"), QStringLiteral("Fechar")));
    });
    tour.then("the register of prints", [&tour] {
        tour.press(child<QAbstractButton>(need("vellacor::TFPrincipal"), "btEmissoes"));
    });
    tour.when("the window Emissões", [] { return window("vellacor::TfEmissoes"); }, [&tour] {
        QWidget *prints = need("vellacor::TfEmissoes");
        tour.photograph(prints, QStringLiteral("emissoes"));
        tour.press(child<QAbstractButton>(prints, "btFechar"));
    });

    // The search over every campus, and the export window.
    tour.then("the search tab", [&tour] {
        showTab("tsRelatorio");
        QWidget *main = need("vellacor::TFPrincipal");
        auto *year = child<QComboBox>(main, "cbAno");
        const int y2012 = year->findText(QStringLiteral("2012"));
        if (y2012 < 0)
            fail(QStringLiteral("the search offers no year 2012"));
        year->setCurrentIndex(y2012);
        tour.press(child<QAbstractButton>(main, "btPesquisar"));
    });
    tour.then("the search result", [&tour] {
        QWidget *main = need("vellacor::TFPrincipal");
        if (child<QTableView>(main, "DBGridRelatorio")->model()->rowCount() == 0)
            fail(QStringLiteral("the search of 2012 found nothing"));
        tour.photograph(main, QStringLiteral("relatorios"));
        tour.press(child<QAbstractButton>(main, "btExportar"));
    });
    tour.when("the export window", [] { return window("vellacor::TfExport"); }, [&tour] {
        QWidget *exporting = need("vellacor::TfExport");
        child<QAbstractButton>(exporting, "rbExcel")->click();
        child<QAbstractButton>(exporting, "btIncluirTodos")->click();
        tour.photograph(exporting, QStringLiteral("exportacao"));
        tour.press(child<QAbstractButton>(exporting, "btCancelar"));
    });
    tour.then("the end", [] { need("vellacor::TFPrincipal")->close(); });
}

} // namespace

int main(int argc, char **argv)
{
    ensurePrivateRuntimeFolder();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vellacor"));
    if (app.arguments().size() != 3) {
        std::fprintf(stderr, "usage: desk_screenshots SHOTS_FOLDER RESULTS_FILE (password on stdin)\n");
        return 2;
    }
    const QStringList args = app.arguments();
    QTextStream in(stdin);
    const QString password = in.readLine();

    Settings settings;
    try {
        settings = Settings::loadDefault();
    } catch (const SettingsError &e) {
        fail(e.message());
    }
    setUpDeskApplication(app);
    auto *files = new TourPrompter(args.at(2));
    Prompter::install(files);

    Tour tour(args.at(1));
    planTour(tour, password, *files);
    tour.start();
    const int code =
        runSession(settings, [](const Settings &s, QWidget *parent) { return TFrmSenha::run(s, parent); });
    if (!tour.finished())
        fail(QStringLiteral("the desk ended before the tour"));
    return code;
}
