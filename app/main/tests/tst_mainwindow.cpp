// The main window over a demo database: the first activation, the campus
// change, the institution, campus and observation pages and their saves,
// closing without saving, and outside text shown as written in the desk's windows.

#include "accelerators.h"
#include "campuspage.h"
#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "importpage.h"
#include "importprogress.h"
#include "localdirectory.h"
#include "observationspage.h"
#include "plainlabels.h"
#include "printpreview.h"
#include "qtprompter.h"
#include "resultsimporter.h"
#include "scriptedprompter.h"
#include "searchpage.h"
#include "startup.h"
#include "controls.h"
#include "testdb.h"
#include "testdesk.h"
#include "testrows.h"
#include "tfemissoes.h"
#include "tfexport.h"
#include "tfprincipal.h"
#include "tfrmsenha.h"
#include "tform_mudarunidade.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

// Drives the main window through its child widgets, found by object name, and checks the outcome
// in three places: the widgets, the window's datasets, and the database read over a separate
// connection. Message boxes go to a scripted prompter, which records what was shown and supplies
// the queued answers.
class TstMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Settings settings;
    // Replaced by init() before each test row, so the boxes it lists were shown during that row
    // alone.
    ScriptedPrompter *boxes = nullptr;


    // Follows the order of runSession() after a login: build the window, set the login values,
    // show it. The login dialog is left out, so a test picks campus and profile directly.
    std::unique_ptr<TFPrincipal> openDesk(int campus, const QString &profile)
    {
        auto w = std::make_unique<TFPrincipal>(settings);
        w->setLoginValues(campus, profile);
        w->show();
        return w;
    }

    // Sends real key events over the selected text, so the box sees an edit by the user.
    // QLineEdit::setText() would not do: it emits no textEdited signal and clears the modified
    // flag.
    static void retype(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    // The parts of a grid or a text box (its viewport, headers, scroll bars) are the box's own.
    static bool insideScrollArea(const QWidget *w, const QWidget *top)
    {
        // The walk starts at the parent, so a scroll area is not counted as being inside itself,
        // and it stops at `top`, whose own type does not matter.
        for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
            if (qobject_cast<const QAbstractScrollArea *>(p))
                return true;
        return false;
    }

    // Returns the first column of the first row, or an invalid QVariant when there is no row. It
    // uses a connection of its own, so it reports what the database holds and not what a window's
    // dataset has in memory.
    QVariant stored(const QString &sql)
    {
        Connection c(settings.database, "check");
        // Declared after the connection, so the query is destroyed first; Qt wants no query left
        // on a connection that is being removed.
        QSqlQuery q = exec(c.name(), sql);
        return q.next() ? q.value(0) : QVariant();
    }

    // Plays another workstation: the change goes straight to the database, and an open window's
    // datasets are not told of it.
    void changeElsewhere(const QString &sql)
    {
        Connection c(settings.database, "other-desk");
        exec(c.name(), sql);
    }

private slots:
    // Rows added here are global test data: QtTest runs every test function once for each of them,
    // multiplied by the rows of the function's own _data slot.
    void initTestCase_data() { addEngineRows(); }

    // QtTest calls this before each row. Settings go back to their defaults and the database is
    // made anew, so no test depends on what another one saved.
    void init()
    {
        settings = Settings();
        settings.database = freshDatabase(driver(), dir, true);
        boxes = ScriptedPrompter::installNew();
    }

    // Closing the main window while an import runs asks whether to stop it:
    // Yes stops it between two lines, shows what it saved and then closes;
    // No lets it run to the end and the window stays. (The run hears it when
    // it tells its progress, after committing a group of lines.)
    void closingDuringAnImport_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stop") << true;
        QTest::newRow("go on") << false;
    }
    void closingDuringAnImport()
    {
        QFETCH(bool, stop);
        auto w = openDesk(1, "A");
        const QString path = dir.filePath("closing.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Three commit groups leave work to do when the request is heard after an early group. A
        // stopped run then has 0 < saved < lines, while a full run has saved == lines.
        const int lines = 3 * ResultsImporter::defaultGroupLines;
        // The first field counts up from 90000, so no line repeats the number of another.
        for (int i = 0; i < lines; ++i)
            f.write(QByteArray::number(90000 + i) + ";RG;A;1;2;3;4;5;\n");
        f.close();
        // The same year filters the count further down, which keeps rows of other years out of it.
        child<QLineEdit>(w.get(), "meAnoCertificado")->setText("2031");
        // Both answers are queued before the click, because the file dialog and the question come
        // up while click() is still running.
        boxes->fileAnswers << path;
        boxes->confirmAnswers << stop;
        auto *page = w->findChild<ImportPage *>();
        bool disabledDuringRun = false;
        // The tabs must already be disabled when the signal arrives; the flag keeps what was seen
        // at that moment, since they are enabled again by the time click() returns.
        connect(page, &ImportPage::importStarted, w.get(), [&] {
            disabledDuringRun = !child<QTabWidget>(w.get(), "PageControl1")->isEnabled();
            // The zero timer puts the close off until the import lets the event loop run, so the
            // request arrives in the middle of the run and not inside the signal's own handler.
            QTimer::singleShot(0, w.get(), [&] { w->close(); });  // at the first repaint of the run
        });
        // Returns only when the import is over, so everything below looks at the final state.
        child<QPushButton>(w.get(), "sbImportar")->click();
        QVERIFY(disabledDuringRun);
        QCOMPARE(boxes->shown.size(), 3);  // the file dialog, the question, the summary
        QCOMPARE(boxes->shown.at(1).text, QStringLiteral("Uma importação está em andamento. Deseja interrompê-la e fechar o sistema?"));
        const int saved = stored("SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE ANO = '2031'").toInt();
        if (stop)
            QVERIFY2(saved > 0 && saved < lines, qPrintable(QString::number(saved)));
        else
            QCOMPARE(saved, lines);
        // The number in the summary, the rows in the database and the rows in the grid must all
        // agree, for a stopped run as well as for a full one.
        QVERIFY2(boxes->lastText().contains(QStringLiteral("Gravadas novas: %1\n").arg(saved)), qPrintable(boxes->lastText()));
        QCOMPARE(child<QTableView>(w.get(), "dbgCertificados")->model()->rowCount(), saved);
        // Retries while the event loop runs, because the window may close only after click() has
        // returned.
        QTRY_COMPARE(w->isVisible(), !stop);
        QVERIFY(child<QTabWidget>(w.get(), "PageControl1")->isEnabled());
    }

    void firstActivationFollowsTheLogin_data()
    {
        QTest::addColumn<int>("campus");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("sigla");
        QTest::newRow("administrator") << 1 << "A" << "Campus Norte";
        QTest::newRow("other profile") << 2 << "U" << "Campus Sul";
    }
    // Checks what the window shows straight after the login values are set: the campus in the
    // status text and group title, both records already open for editing, and the controls that
    // depend on the profile.
    void firstActivationFollowsTheLogin()
    {
        QFETCH(int, campus);
        QFETCH(QString, profile);
        QFETCH(QString, sigla);
        auto w = openDesk(campus, profile);
        // Only profile "A" counts as administrator here: the campus button is visible and the
        // observation buttons are enabled for it, and for "U" neither holds.
        const bool admin = profile == "A";
        QCOMPARE(w->statusCampusText(), sigla);
        QCOMPARE(child<QGroupBox>(w.get(), "gbUnidade")->title(), "Dados do" + sigla);
        // Both records are in the Edit state from the start, so a user can type into their boxes
        // without pressing an edit button first.
        QCOMPARE(w->desk().campus()->state(), Dataset::State::Edit);
        QCOMPARE(w->desk().institution()->state(), Dataset::State::Edit);
        QCOMPARE(w->campusChangeButton()->isVisible(), admin);
        QCOMPARE(child<QPushButton>(w.get(), "BtnNovo")->isEnabled(), admin);
        QCOMPARE(child<QPushButton>(w.get(), "BtnEditar")->isEnabled(), admin);
        QCOMPARE(child<QTabWidget>(w.get(), "PageControl1")->currentWidget()->objectName(), QString("tsDadosAlunos"));
        QVERIFY(!w->desk().certificates()->baseStatement().isEmpty());
        QCOMPARE(w->windowTitle(), QString("Vellacor"));
    }

    // A value holding markup (a campus's acronym from the database, the host
    // name, a candidate's name) is shown as written: every label of the desk's
    // windows shows plain text, so none formats it or makes a live link of it.
    void outsideTextShownAsWritten_data()
    {
        QTest::addColumn<QString>("window");
        // Tells whether the window receives the markup at all. The windows marked false are given
        // none, but their labels must still be plain text.
        QTest::addColumn<bool>("showsOutsideText");
        QTest::newRow("main window") << "main window" << true;
        QTest::newRow("login") << "login" << true;
        QTest::newRow("emissions") << "emissions" << true;
        QTest::newRow("import progress") << "import progress" << false;
        QTest::newRow("print preview") << "print preview" << false;
    }
    void outsideTextShownAsWritten()
    {
        QFETCH(QString, window);
        QFETCH(bool, showsOutsideText);
        const QString markup = "<b>NORTE</b> <a href=x>ok</a>";  // within the acronym's 30 characters
        // Done before any window opens, so the main window reads the markup along with campus 1.
        changeElsewhere("UPDATE DOLM_UNIDADES SET SIGLA = '" + markup + "' WHERE CODUNIDADE = 1");
        // This connection and the desk below are declared before `w`, so they are destroyed after
        // the window that uses them.
        Connection login(settings.database, "login");
        TestDesk desk(settings.database);
        std::unique_ptr<QWidget> w;
        // The markup takes a different way into each window: through the database for the main
        // window, through the machine name source for the login, and as a constructor argument for
        // the emissions.
        if (window == "main window")
            w = openDesk(1, "A");
        else if (window == "login")
            w = std::make_unique<TFrmSenha>(std::make_unique<LocalDirectory>(dir.filePath("senhas")), login.name(),
                                            nullptr, [&] { return markup; });
        else if (window == "emissions")
            w = std::make_unique<TfEmissoes>(desk.desk, "123", "2012", markup);
        else if (window == "import progress")
            w = std::make_unique<ImportProgress>();
        else
            w = std::make_unique<PrintPreviewDialog>(PreviewRequest{});
        // Finding the markup letter for letter in the windows that receive it shows that the
        // plain-label check below is not passing merely because the text never arrived.
        QCOMPARE(someLabelShows(w.get(), markup), showsOutsideText);
        const QStringList notPlain = labelsNotPlain(w.get());
        QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join(", ")));
    }

    // Every button of the desk's windows answers Alt and a letter of its own:
    // on each tab page, with each export target, in the re-import question.
    void everyButtonHasItsOwnAccelerator_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window : {"main window", "export window", "campus picker", "login", "emissions",
                                   "import progress", "print preview", "re-import question"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }
    void everyButtonHasItsOwnAccelerator()
    {
        if (driver() != Dialect::Sqlite)
            QSKIP("the windows are the same over either engine");
        QFETCH(QString, window);
        Connection login(settings.database, "login");
        TestDesk desk(settings.database);
        QStringList faults;
        if (window == "main window") {
            // The temporary window lives until the end of the full expression, so it is still
            // there while its pages are checked.
            faults = acceleratorFaultsOnEveryPage(openDesk(1, "A").get());
        } else if (window == "export window") {
            const auto w = openDesk(1, "A");
            // The check is repeated after each choice of target, as the buttons on offer may
            // differ. A fault found under several targets is listed once.
            for (const char *target : {"rbExcel", "rbTexto", "rbWord"}) {
                child<QRadioButton>(w->exportWindow(), target)->click();
                for (const QString &fault : acceleratorFaults(w->exportWindow()))
                    if (!faults.contains(fault))
                        faults << fault;
            }
        } else if (window == "campus picker") {
            faults = acceleratorFaults(std::make_unique<TForm_MudarUnidade>(settings.database, 1).get());
        } else if (window == "login") {
            faults = acceleratorFaults(std::make_unique<TFrmSenha>(std::make_unique<LocalDirectory>(dir.filePath("senhas")),
                                                                   login.name(), nullptr, [] { return QString("PC"); })
                                           .get());
        } else if (window == "emissions") {
            faults = acceleratorFaults(std::make_unique<TfEmissoes>(desk.desk, "123", "2012", "ANA").get());
        } else if (window == "import progress") {
            faults = acceleratorFaults(std::make_unique<ImportProgress>().get());
        } else if (window == "print preview") {
            PrintPreviewDialog preview{PreviewRequest{}};
            preview.show();  // the tool bar lays its buttons out when shown
            QVERIFY(QTest::qWaitForWindowExposed(&preview));
            faults = acceleratorFaults(&preview);
        } else {
            QtPrompter prompter;
            // ask() blocks until its box is closed, so the check is scheduled beforehand and runs
            // inside the box's own event loop. Closing the box there is what lets ask() return.
            QTimer::singleShot(0, [&] {
                QWidget *box = QApplication::activeModalWidget();
                QVERIFY(box);
                faults = acceleratorFaults(box);
                box->close();
            });
            prompter.ask("Deseja importar novamente?", ResultsImporter::reimportButtons(), 1);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void campusChange()
    {
        auto w = openDesk(1, "A");
        QLineEdit *phone = child<QLineEdit>(w.get(), "DBETelefone");
        // This text is never saved. It is there to show that picking a campus, even the current
        // one, replaces what was typed with the stored record.
        retype(phone, "9999");
        QList<int> offered;
        // Stands in for the picker dialog: it notes which campus was offered as the current one
        // and returns the choice at once, so nothing blocks.
        w->setCampusPicker([&](const DatabaseSettings &, int current, QWidget *) { offered << current; return current; });
        w->BitBtnMudarCampusClick();  // the same campus again: its record is read again
        QCOMPARE(phone->text(), QString("(61) 3100-1000"));

        w->setCampusPicker([&](const DatabaseSettings &, int current, QWidget *) { offered << current; return 2; });
        w->BitBtnMudarCampusClick();
        // The second call was also offered campus 1, because the first one returned 1 and changed
        // nothing; only the answer 2 moves the desk.
        QCOMPARE(offered, (QList<int>{1, 1}));
        QCOMPARE(w->desk().campusCode(), 2);
        QCOMPARE(w->statusCampusText(), QString("Campus Sul"));
        QCOMPARE(child<QGroupBox>(w.get(), "gbUnidade")->title(), QString("Dados doCampus Sul"));
        QCOMPARE(phone->text(), QString("(61) 3200-2000"));
        QCOMPARE(w->desk().campus()->state(), Dataset::State::Edit);
        // The typed phone number was dropped without a question or a warning.
        QVERIFY(boxes->shown.isEmpty());
    }

    // Uses the real picker, unlike campusChange(): the list must hold three campuses with the
    // current one selected, and Enter in the list must accept the choice.
    void pickerListsCampusesAndEnterCloses()
    {
        auto w = openDesk(1, "A");
        // Scheduled before the click handler is called, since that call does not return until the
        // picker closes.
        QTimer::singleShot(0, [] {
            auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(picker);
            auto *list = picker->findChild<QComboBox *>("DBLookupComboBoxUnidades");
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->itemText(0), QString("Reitoria"));
            QCOMPARE(list->currentText(), QString("Campus Norte"));
            // Index 2 is the last of the three entries, "Campus Sul", which the status text must
            // show afterwards.
            list->setCurrentIndex(2);
            QTest::keyClick(list, Qt::Key_Return);
        });
        w->BitBtnMudarCampusClick();
        QCOMPARE(w->statusCampusText(), QString("Campus Sul"));
        // No connection name containing "TForm_MudarUnidade" may remain, so the picker has to
        // remove its own connection when it closes.
        QCOMPARE(QSqlDatabase::connectionNames().filter("TForm_MudarUnidade"), QStringList());
    }

    void otherProfileCannotChangeCampusOrEditObservations()
    {
        auto w = openDesk(2, "U");
        bool asked = false;
        // The flag would turn true if the picker were reached; the refusal has to come before
        // that.
        w->setCampusPicker([&](const DatabaseSettings &, int current, QWidget *) { asked = true; return current; });
        w->BitBtnMudarCampusClick();
        QVERIFY(!asked);
        QCOMPARE(boxes->lastText(), QString("NÃO AUTORIZADA A MUDANÇA DE CAMPUS"));
        QCOMPARE(w->desk().campusCode(), 2);
        // The handlers are called directly because this profile's buttons are disabled and a click
        // would do nothing. The dataset must stay in Browse through the handlers' own check.
        w->observationsPage()->BtnNovoClick();
        w->observationsPage()->BtnEditarClick();
        QCOMPARE(w->desk().observations()->state(), Dataset::State::Browse);
        QVERIFY(!child<QGroupBox>(w.get(), "gbDadosObservacao")->isEnabled());
    }

    // Text typed but not saved must survive the main window losing and regaining activation around
    // a modal window, and a campus change too.
    void modalWindowsDoNotRereadTheInstitution()
    {
        auto w = openDesk(1, "A");
        QLineEdit *area = child<QLineEdit>(w.get(), "DBEArea1");
        retype(area, "Linguagens novas");
        // Closes the dialog from within its own event loop; without it, exec() below would wait
        // for a user.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QDialog box(w.get());
        box.exec();
        // Picking the same campus reads the campus record again, and the institution record must
        // be left out of that.
        w->setCampusPicker([](const DatabaseSettings &, int current, QWidget *) { return current; });
        w->BitBtnMudarCampusClick();
        QCOMPARE(area->text(), QString("Linguagens novas"));
        // Looks in the dataset as well as the box, since a reread could replace the value behind
        // an unchanged text.
        QCOMPARE(w->desk().institution()->value("DES_AREA_1").toString(), QString("Linguagens novas"));
    }

    void emptyInstitutionTableGetsItsRowOnTheFirstSave()
    {
        // The table has to be empty before the window opens, as that is when the institution
        // dataset goes to Insert rather than Edit.
        changeElsewhere("DELETE FROM ENEM_AREAS_CONHECIMENTO");
        auto w = openDesk(1, "A");
        QCOMPARE(w->desk().institution()->state(), Dataset::State::Insert);
        retype(child<QLineEdit>(w.get(), "DBEArea1"), "Ciencias da Natureza");
        QTest::mouseClick(child<QPushButton>(w.get(), "sbGravarDadosGerais"), Qt::LeftButton);
        QCOMPARE(boxes->lastText(), QString("Gravação dos dados do certificado bem sucedida!"));
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_AREAS_CONHECIMENTO").toInt(), 1);
        QCOMPARE(stored("SELECT DES_AREA_1 FROM ENEM_AREAS_CONHECIMENTO").toString(), QString("Ciencias da Natureza"));
        // Back in Edit after the save, so the next save works on the row just added instead of
        // inserting another.
        QCOMPARE(w->desk().institution()->state(), Dataset::State::Edit);
        // Saving again without a change still reports success and adds no row.
        QTest::mouseClick(child<QPushButton>(w.get(), "sbGravarDadosGerais"), Qt::LeftButton);
        QCOMPARE(boxes->shown.size(), 2);
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_AREAS_CONHECIMENTO").toInt(), 1);
    }

    // A successful campus save opens no box, whereas the institution save confirms with a message.
    // The stored phone number is therefore the proof that it worked.
    void campusSaveStoresSilently()
    {
        auto w = openDesk(1, "A");
        retype(child<QLineEdit>(w.get(), "DBETelefone"), "(61) 3100-7777");
        child<QComboBox>(w.get(), "DBCBEstado")->setCurrentText("XX");
        QTest::mouseClick(child<QPushButton>(w.get(), "sbGravarUnidade"), Qt::LeftButton);
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(stored("SELECT TELEFONE FROM DOLM_UNIDADES WHERE CODUNIDADE = 1").toString(), QString("(61) 3100-7777"));
        QCOMPARE(w->desk().campus()->state(), Dataset::State::Edit);
    }

    void refusedSavesKeepTheTypedValues()
    {
        auto w = openDesk(1, "A");
        // Another workstation saves both records meanwhile: our posts are refused.
        retype(child<QLineEdit>(w.get(), "DBEArea2"), "Matematica nova");
        retype(child<QLineEdit>(w.get(), "DBETelefone"), "1234");
        // The order matters: the desk has read both records, the user has typed, and only then do
        // the rows change underneath. Made before openDesk(), these changes would simply be read
        // as the current values.
        changeElsewhere("UPDATE ENEM_AREAS_CONHECIMENTO SET DES_AREA_2 = 'outra'");
        changeElsewhere("UPDATE DOLM_UNIDADES SET TELEFONE = 'outro' WHERE CODUNIDADE = 1");

        QTest::mouseClick(child<QPushButton>(w.get(), "sbGravarDadosGerais"), Qt::LeftButton);
        QCOMPARE(boxes->shown.last().kind, QString("error"));
        // Only the beginning is compared, because the text after "Erro:" comes from the failure
        // itself.
        QVERIFY(boxes->lastText().startsWith("Não foi possível salvar Áreas de Conhecimento!\rErro:"));
        QCOMPARE(w->desk().institution()->state(), Dataset::State::Edit);
        QCOMPARE(child<QLineEdit>(w.get(), "DBEArea2")->text(), QString("Matematica nova"));

        QTest::mouseClick(child<QPushButton>(w.get(), "sbGravarUnidade"), Qt::LeftButton);
        QVERIFY(boxes->lastText().startsWith("Não foi possível salvar os Dados do Campus Norte!\rErro:"));
        QCOMPARE(w->desk().campus()->state(), Dataset::State::Edit);
        QCOMPARE(child<QLineEdit>(w.get(), "DBETelefone")->text(), QString("1234"));
        // The other workstation's value is still stored, so the refused save did not overwrite it.
        QCOMPARE(stored("SELECT TELEFONE FROM DOLM_UNIDADES WHERE CODUNIDADE = 1").toString(), QString("outro"));
    }

    // Takes one page through a whole sequence: a new year saved, a duplicate year refused, rows
    // visited while the insert is pending, the save repeated, and a last insert abandoned with
    // Esc. Each step relies on the state left by the one before, so their order cannot be changed.
    void observations()
    {
        auto w = openDesk(1, "A");
        ObservationsPage *page = w->observationsPage();
        Dataset &obs = *w->desk().observations();
        // Later counts are measured from here, so the test does not depend on how many rows the
        // demo database holds.
        const int before = obs.rowCount();
        page->BtnNovoClick();
        QVERIFY(child<QGroupBox>(w.get(), "gbDadosObservacao")->isEnabled());
        QVERIFY(child<QPushButton>(w.get(), "sbGravarObservacao")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "BtnNovo")->isEnabled());
        retype(child<QLineEdit>(w.get(), "DBEAno"), "2014");
        child<QPlainTextEdit>(w.get(), "DBMObservacaoEdicao")->setPlainText("Nova observação");
        page->sbGravarObservacaoClick();
        QCOMPARE(boxes->lastText(), QString("Gravação dos dados da observação bem sucedida!"));
        QCOMPARE(obs.rowCount(), before + 1);
        QCOMPARE(stored("SELECT OBSERVACOES FROM ENEM_OBSERVACOES WHERE ANO = '2014'").toString(), QString("Nova observação"));

        // A year the table already holds is refused: the page stays in the
        // edit arrangement with the typed values, and only "&Gravar" posts.
        page->BtnNovoClick();
        retype(child<QLineEdit>(w.get(), "DBEAno"), "2012");
        page->sbGravarObservacaoClick();
        QCOMPARE(boxes->shown.last().kind, QString("error"));
        QVERIFY(boxes->lastText().startsWith("Não foi possível salvar Dados da Observãção!\rErro:"));
        QVERIFY(child<QGroupBox>(w.get(), "gbDadosObservacao")->isEnabled());
        QVERIFY(child<QPushButton>(w.get(), "sbGravarObservacao")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "BtnNovo")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "BtnEditar")->isEnabled());
        QCOMPARE(child<QLineEdit>(w.get(), "DBEAno")->text(), QString("2012"));
        // The refused insert is still pending, so the same typed record can be posted again later.
        QCOMPARE(obs.state(), Dataset::State::Insert);

        // Once another desk removes the year, moving in the year grid saves nothing.
        changeElsewhere("DELETE FROM ENEM_OBSERVACOES WHERE ANO = '2012'");
        boxes->clear();
        auto *grid = child<QTableView>(w.get(), "DBGridObservacoes");
        // Visits each row in turn, the way a user would by clicking; the locate() after it tries
        // the same through the dataset.
        for (int row = 0; row < obs.rowCount(); ++row)
            grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        obs.locate("ANO", "2013");
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(obs.state(), Dataset::State::Insert);
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_OBSERVACOES WHERE ANO = '2012'").toInt(), 0);

        // "&Gravar" can be tried again; Esc abandons a change.
        page->sbGravarObservacaoClick();
        QCOMPARE(boxes->lastText(), QString("Gravação dos dados da observação bem sucedida!"));
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_OBSERVACOES WHERE ANO = '2012'").toInt(), 1);
        page->BtnNovoClick();
        retype(child<QLineEdit>(w.get(), "DBEAno"), "2099");
        QTest::keyClick(child<QLineEdit>(w.get(), "DBEAno"), Qt::Key_Escape);
        QCOMPARE(obs.state(), Dataset::State::Browse);
        // Two inserts were saved, 2014 and 2012. The 2012 row deleted by the other desk still
        // counts, because the dataset has not read the table again: starting from 3 rows it
        // reports 5, while the table holds 4.
        QCOMPARE(obs.rowCount(), before + 2);
        QVERIFY(!child<QGroupBox>(w.get(), "gbDadosObservacao")->isEnabled());
        QVERIFY(child<QPushButton>(w.get(), "BtnNovo")->isEnabled());
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_OBSERVACOES WHERE ANO = '2099'").toInt(), 0);
    }

    // Leaves unsaved text in three records at once, institution, campus and observation, and
    // presses the exit button. The window must close without a question, and none of the three
    // texts may reach the database.
    void closingSavesNothing()
    {
        auto w = openDesk(1, "A");
        retype(child<QLineEdit>(w.get(), "DBEArea1"), "nao gravar");
        retype(child<QLineEdit>(w.get(), "DBETelefone"), "nao gravar");
        w->observationsPage()->BtnEditarClick();
        retype(child<QLineEdit>(w.get(), "DBEAno"), "1999");
        QTest::mouseClick(child<QPushButton>(w.get(), "sbSairDadosGerais"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_AREAS_CONHECIMENTO WHERE DES_AREA_1 = 'nao gravar'").toInt(), 0);
        QCOMPARE(stored("SELECT COUNT(*) FROM DOLM_UNIDADES WHERE TELEFONE = 'nao gravar'").toInt(), 0);
        QCOMPARE(stored("SELECT COUNT(*) FROM ENEM_OBSERVACOES WHERE ANO = '1999'").toInt(), 0);
    }

    // The search page opens its lists when its tab is first shown and keeps them afterwards.
    void searchListsAreReadOnce()
    {
        auto w = openDesk(1, "A");
        SearchPage *search = w->searchPage();
        QCOMPARE(search->chosenCampus(), -1);
        // Still closed, since the window starts on another tab; opening the desk does not pay for
        // this query.
        QVERIFY(!search->yearList().isOpen());
        auto *tabs = child<QTabWidget>(w.get(), "PageControl1");
        tabs->setCurrentWidget(child<QWidget>(w.get(), "tsRelatorio"));
        QVERIFY(search->yearList().isOpen());
        QCOMPARE(search->chosenYear(), QString("<<TODOS>>"));
        // Adds a year the list has not seen. Leaving the tab and coming back must not bring it in,
        // which shows that the list was read a single time.
        changeElsewhere("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE) VALUES ('1', '2020', 1)");
        tabs->setCurrentIndex(0);
        tabs->setCurrentWidget(child<QWidget>(w.get(), "tsRelatorio"));
        QVERIFY(!search->yearList().locate("ANO", "2020"));
    }

    // The window opens at its own size, 782 x 680, which leaves room for a
    // title bar and a taskbar on a 1366 x 768 screen; every tab and sub-tab
    // shows all its controls inside it, none squeezed below its own minimum.
    void everyTabFitsTheWindow_data()
    {
        QTest::addColumn<QString>("tab");
        for (const char *tab : {"tsImportar", "tsDadosAlunos", "tsDadosCertificado", "tsDadosUnidade",
                                "tsDadosObservacao", "tsImprimir", "tsRelatorio"})
            QTest::newRow(tab) << tab;
    }
    void everyTabFitsTheWindow()
    {
        QFETCH(QString, tab);
        auto w = openDesk(1, "A");
        QCOMPARE(w->size(), QSize(782, 680));
        QVERIFY(w->minimumSize().height() <= 680);
        auto *tabs = child<QTabWidget>(w.get(), "PageControl1");
        QWidget *page = child<QWidget>(w.get(), qPrintable(tab));
        tabs->setCurrentWidget(page);
        // The last tab has to end to the left of the campus button, so that the two do not
        // overlap.
        QVERIFY(tabs->tabBar()->tabRect(tabs->count() - 1).right() < w->campusChangeButton()->x());
        QList<QTabWidget *> subTabs = page->findChildren<QTabWidget *>();
        // Checks the controls now showing on the page. A failing QVERIFY2 leaves only this lambda,
        // so the test is marked as failed but the remaining sub-tabs are still checked.
        const auto checkShown = [&](const QString &where) {
            // Lets pending layout work finish; before that, a page just switched to may still have
            // old sizes.
            QApplication::processEvents();
            for (QWidget *c : page->findChildren<QWidget *>()) {
                // isVisibleTo(page) drops the controls of sub-tabs that are not the current one;
                // each of those gets its turn when its sub-tab is selected.
                if (!c->isVisibleTo(page) || insideScrollArea(c, page) || qobject_cast<QTabBar *>(c))
                    continue;  // the parts of grids, text boxes and tab rows are sized by their owners
                const QString name = where + "/" + c->objectName() + " (" + c->metaObject()->className() + ")";
                // Controls sit at different depths, so each position is translated into the page's
                // coordinates before it is compared with the page's rectangle.
                const QRect placed(c->mapTo(page, QPoint(0, 0)), c->size());
                QVERIFY2(page->rect().contains(placed), qPrintable(name + " is cut off"));
                // A widget without a minimum size hint returns -1 x -1, and any real size passes
                // against that.
                const QSize least = c->minimumSizeHint();
                QVERIFY2(c->width() >= least.width() && c->height() >= least.height(),
                         qPrintable(name + " is squeezed"));
            }
        };
        // The first pass covers the page as it opens; the loops then select every sub-tab in turn
        // and check again.
        checkShown(tab);
        for (QTabWidget *sub : subTabs)
            for (int i = 0; i < sub->count(); ++i) {
                sub->setCurrentIndex(i);
                checkShown(tab + "/" + sub->widget(i)->objectName());
            }
    }

    // A search that finds five candidates shows all five in the grid, without scrolling.
    void candidateGridsShowFiveRows_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("grid");
        QTest::newRow("student") << "tsDadosAlunos" << "edNomeAluno" << "btPesquisarAluno" << "dbgAlunos";
        QTest::newRow("print") << "tsImprimir" << "edNomeAlunoImp" << "btPesquisarImp" << "DBGrid2";
    }
    void candidateGridsShowFiveRows()
    {
        QFETCH(QString, tab);
        QFETCH(QString, nameBox);
        QFETCH(QString, search);
        QFETCH(QString, grid);
        {
            // The block closes this connection before the desk opens, and the five rows are in
            // place by the time the search runs.
            Connection c(settings.database, "rows");
            for (int i = 0; i < 5; ++i)
                insertCertificate(c.name(), {{"NUM_INSCRICAO", QString::number(5000 + i)}, {"ANO", "2012"},
                                             {"CODUNIDADE", 1}, {"NOME_INTERESSADO", "CANDIDATA " + QString::number(i)}});
        }
        auto w = openDesk(1, "A");
        child<QTabWidget>(w.get(), "PageControl1")->setCurrentWidget(child<QWidget>(w.get(), qPrintable(tab)));
        child<QLineEdit>(w.get(), qPrintable(nameBox))->setText("CANDIDATA");
        child<QPushButton>(w.get(), qPrintable(search))->click();
        auto *view = child<QTableView>(w.get(), qPrintable(grid));
        QApplication::processEvents();
        // Must come before the loop: a missing row would give an empty rectangle with its bottom
        // at -1, which would pass as visible.
        QCOMPARE(view->model()->rowCount(), 5);
        // A row counts as shown when its last pixel lies inside the viewport. In a viewport 100
        // pixels high these are 0 to 99, so a bottom of 99 fits and 100 does not.
        for (int row = 0; row < 5; ++row)
            QVERIFY2(view->visualRect(view->model()->index(row, 0)).bottom() < view->viewport()->height(),
                     qPrintable(QString("row %1 is hidden").arg(row + 1)));
    }

    // An empty masked box clicked anywhere, even past its last place, takes the
    // typed digits from its first place.
    void maskedBoxesTypeFromTheirFirstPlace_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("import year") << "tsImportar" << "meAnoCertificado" << "2012";
        QTest::newRow("print year") << "tsImprimir" << "meAno" << "2012";
    }
    void maskedBoxesTypeFromTheirFirstPlace()
    {
        QFETCH(QString, tab);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        auto w = openDesk(1, "A");
        child<QTabWidget>(w.get(), "PageControl1")->setCurrentWidget(child<QWidget>(w.get(), qPrintable(tab)));
        auto *edit = child<QLineEdit>(w.get(), qPrintable(box));
        // Without an input mask the test would prove nothing, as a click in an empty plain box
        // puts the cursor at the start anyway.
        QVERIFY(!edit->inputMask().isEmpty());
        // Mouse clicks need real positions, so the window has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The centre, and a point 3 pixels inside the right edge, which lies past the last place
        // of the mask.
        for (const QPoint place : {edit->rect().center(), QPoint(edit->width() - 3, edit->height() / 2)}) {
            // Empties the box between rounds; otherwise the second click would land in a box
            // already filled by the first.
            edit->clear();
            QTest::mouseClick(edit, Qt::LeftButton, {}, place);
            QTest::keyClicks(edit, typed);
            // With a mask, text() leaves out the blank places, so four digits typed from the first
            // place read back as "2012".
            QCOMPARE(edit->text(), typed);
        }
    }
};

// Shares setUpDeskApplication() with the program but not runDesk(), so no launch marker is needed
// and the scripted prompter from init() is the one in use. The QApplication has to exist before
// fonts are set or widgets built.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpDeskApplication(app);  // the desk's font and language, so windows are measured as the desk shows them
    TstMainWindow t;
    // Returns zero when every test passed, so the exit code tells a build script the outcome.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow.moc"
