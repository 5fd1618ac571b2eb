// The print tab over a real database: the search by name and year (SQLite and
// the test PostgreSQL server), the messages when there is nothing to search or
// print, and every document's preview painted to a PDF and read back with
// poppler, so the values on screen are checked where they end up: on paper.

#include "printpage.h"

#include "printpreview.h"

#include "certificatedataset.h"
#include "connection.h"
#include "desk.h"
#include "printregister.h"
#include "printrows.h"
#include "schema.h"
#include "tfemissoes.h"
#include "verificationcode.h"
#include "scriptedprompter.h"
#include "controls.h"
#include "cutproxy.h"
#include "testdb.h"
#include "testdesk.h"
#include "testpdf.h"
#include "testrows.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;
using report::Document;

// Test data columns hold their values through Qt's meta-type system, which has to know the enum
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(vellacor::report::Document)

// How a print through a cut connection ends.
enum class CutOutcome { Whole, FailsOutright, PdfRefused };
Q_DECLARE_METATYPE(CutOutcome)

namespace {

// The candidates of the fixture, in the order they are written.
struct Candidate {
    // The year is text like the other two, as in the table: observationOfTheFirstRowsYear() stores
    // years such as "aa12".
    const char *number, *name, *year;
};
// MARIA is part of the names 111, 222 and 333; adding the year 2012 leaves 111 and 333, the pair
// many tests below expect. PEDRO finds 444 alone. A change to a name or year here shifts those
// expected lists.
const Candidate candidates[] = {
    {"111", "MARIA DAS DORES", "2012"},
    {"222", "MARIA SILVA", "2013"},
    {"333", "JOSE MARIA DE SOUZA", "2012"},
    {"444", "PEDRO ALVES", "2012"},
    {"555", "JOÃO DA CONCEIÇÃO", "2013"},
};

// An issue date the print takes without asking: today's.
const QString issued = DataExtenso(QDate::currentDate());

// Captures the code as printed, four groups of four joined by hyphens. verification::parse() turns
// the capture into the bare code by which the register is searched.
const QRegularExpression codeLine(QStringLiteral("Código de verificação: ([0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4})"));

} // namespace

// Drives the real widgets of a PrintPage on a fresh desk that init() builds for each test and data
// row. The scripted prompter records boxes and preview requests instead of showing them, so a test
// clicks, then examines prompts->shown or paints prompts->previews.last() to a PDF. Two tests
// replace the SQLite desk by another: search() for each engine and printThroughACutConnection()
// for its own connection.
class TstPrint : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the page because the page keeps a reference to the desk inside it: members
    // are destroyed in reverse order, so the page goes first.
    std::unique_ptr<TestDesk> fixture;
    std::unique_ptr<PrintPage> page;
    // Set by setUpDesk() and not freed here. Tests that replace only the desk or the page go on
    // using the same prompter.
    ScriptedPrompter *prompts = nullptr;

    void tearDown()
    {
        // The page goes before the desk it refers to, the same order as the members' own
        // destruction.
        page.reset();
        fixture.reset();
    }

    // The main window's standing datasets as it holds them: the campus and
    // institution records in edit state, the observations in browse.
    void setUpDesk(Dialect driver)
    {
        // search() calls this after init() has already built a desk, so the earlier page and desk
        // are taken down first.
        tearDown();
        fixture = std::make_unique<TestDesk>(freshDatabase(driver, dir, true));
        fixture->activate();

        Settings settings;
        settings.verificationAddress = "https://verifica.zelvaria.edu.br";
        newPage(settings);
        prompts = ScriptedPrompter::installNew();
    }

    // The tab as a clerk finds it, with today's date typed.
    void newPage(const Settings &settings)
    {
        page = std::make_unique<PrintPage>(fixture->desk, settings);
        // The form starts with a date of 2011, which would bring up the question about old dates
        // before each preview. Tests of that question type their own date over this one.
        type("edData", issued);
    }

    void addCandidates()
    {
        // The CPF is the number three times plus "00": 111 gives 11111111100, eleven digits.
        // documents() expects both "Aprovado(a)" and "Reprovado(a)" on each certificate back, so
        // the two scores matter as well as the names.
        for (const Candidate &c : candidates)
            fixture->addCertificate({{"NUM_INSCRICAO", c.number},
                            {"NOME_INTERESSADO", c.name},
                            {"ANO", c.year},
                            {"CODUNIDADE", 1},
                            {"CPF", QString(c.number).repeated(3) + "00"},
                            {"DOCUMENTO", "98765"},
                            {"ORGAOEMISSOR", "SSP/ZV"},
                            {"CIDADENASC", "Zelvaria"},
                            {"ESTADONASC", "ZV"},
                            {"DT_NASC", "07/03/1995"},
                            {"DT_CONCLUSAO_ENS_MEDIO", "01/03/2012"},
                            {"NOTA_1", 612.5},
                            {"NOTA_5", 480.0},
                            {"REGISTROS", QString("Anotação do registro %1").arg(c.number)}});
        // Another campus's candidate never appears.
        fixture->addCertificate({{"NUM_INSCRICAO", "999"}, {"NOME_INTERESSADO", "MARIA DO SUL"}, {"ANO", "2012"},
                        {"CODUNIDADE", 2}});
    }

    // The namespace is spelled out because this member hides the helper of the same name. The
    // pointers belong to the current page and dangle once newPage() replaces it.
    template <typename T> T *child(const char *name) const { return testing::child<T>(page.get(), name); }

    void type(const char *box, const QString &text)
    {
        // As typed at the cursor (key clicks cannot carry accented letters).
        auto *edit = child<QLineEdit>(box);
        // The year box keeps blank places even when cleared, so the cursor is put at the start
        // before inserting. "20" then fills the first two places and leaves the last two blank.
        edit->clear();
        edit->setCursorPosition(0);
        edit->insert(text);
    }

    // An empty year leaves the box blank, which searches all years. The year typed here also stays
    // behind as the print value that the next documents quote, because the page rereads its boxes
    // at each change.
    void search(const QString &name, const QString &year = {})
    {
        type("edNomeAlunoImp", name);
        type("meAno", year);
        child<QPushButton>("btPesquisarImp")->click();
    }

    // Chooses the document on the tab as a user would.
    void choose(Document document)
    {
        auto *tabs = child<QTabWidget>("PageControlImprimir");
        switch (document) {
        case Document::CertificateFront:
        case Document::CertificateBack:
        case Document::CertificateFrontAndBack:
            tabs->setCurrentWidget(child<QWidget>("tsImpCertificado"));
            // The radio button is checked for the front as well, since a choice made earlier on
            // the same page would otherwise remain. frontAndBack() goes through all three choices
            // on one page.
            child<QRadioButton>(document == Document::CertificateBack           ? "rbVersoCertificado"
                                : document == Document::CertificateFrontAndBack ? "rbFrenteVersoCertificado"
                                                                                : "rbFrenteCertificado")
                ->setChecked(true);
            break;
        case Document::PartialDeclaration:
            tabs->setCurrentWidget(child<QWidget>("tsImpDeclaracaoParcialProf"));
            break;
        case Document::RegistryBookFront:
        case Document::RegistryBookBack:
            tabs->setCurrentWidget(child<QWidget>("tsImpLivroRegistro"));
            // Both sides are set explicitly for the same reason: the registry book's radio buttons
            // keep their last choice between calls.
            child<QRadioButton>(document == Document::RegistryBookBack ? "rbRegistroVerso" : "rbRegistroFrente")
                ->setChecked(true);
            break;
        case Document::EnrolmentDeclaration:
            tabs->setCurrentWidget(child<QWidget>("tsDeclaraMatricula"));
            break;
        }
    }

    // The "&Imprimir" button of the sub-tab on show.
    void clickPrint()
    {
        // The search is limited to the current sub-tab, because the print buttons of the four
        // sub-tabs are told apart by their place and not by their text.
        QWidget *current = child<QTabWidget>("PageControlImprimir")->currentWidget();
        const QList<QPushButton *> buttons = current->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            if (b->text() == "&Imprimir") {
                b->click();
                return;
            }
        // QFAIL returns from this helper alone. The calling test is marked as failed but still
        // runs its next lines.
        QFAIL("the sub-tab has no \"&Imprimir\" button");
    }

    // The candidates of the register's prints, one per code kept.
    QStringList registered() const
    {
        QStringList out;
        // A candidate with two codes is listed twice, so a page registered again under a new code
        // would show up in the comparison. The sorting lets the result be compared with a fixed
        // list.
        QSqlQuery q = exec(fixture->conn.name(), "SELECT NUM_INSCRICAO FROM ENEM_EMISSOES ORDER BY NUM_INSCRICAO");
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QStringList registrations() const
    {
        QStringList out;
        const Dataset &rows = fixture->certificates->dataset();
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.valueAt(r, rows.fieldIndex("NUM_INSCRICAO")).toString();
        // Sorted so that the comparison is about which candidates were found. The order of the
        // rows is checked by documents(), through the order of the pages.
        out.sort();
        return out;
    }

    // The last preview painted to a PDF; one text per page, blanks collapsed.
    QStringList previewPages()
    {
        // Calling last() on an empty list is not allowed. The empty result lets the caller's page
        // count comparison report the lack of a preview.
        if (prompts->previews.isEmpty())
            return {};
        return paintedPages(prompts->previews.last(), dir.filePath(QStringLiteral("preview%1.pdf").arg(rand())));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Document>();
        // A failure in initTestCase() makes Qt Test skip all the tests, so a missing folder or
        // tool is reported once instead of in each test that writes or reads a PDF.
        QVERIFY(dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "poppler-utils is not installed");
    }
    void init() { setUpDesk(Dialect::Sqlite); }
    // Runs after a failed test too, so a test that stops halfway leaves no page or desk to the
    // next one.
    void cleanup() { tearDown(); }

    void newRunStartsWithTheBoxesInitialValues()
    {
        // Built directly, because newPage() would type today's date over the initial one. The new
        // page reads its boxes in its constructor, so the values left by the page of init() are
        // already overwritten when that page is destroyed.
        page = std::make_unique<PrintPage>(fixture->desk, Settings{});
        const PrintValues &v = fixture->certificates->printValues;
        QCOMPARE(v.date, QString("20 de março de 2011"));
        QCOMPARE(v.year, QString("    "));  // the untouched year box keeps its four blank places
        QVERIFY(v.copy.isEmpty() && v.folder.isEmpty() && v.book.isEmpty() && v.sheet.isEmpty());
        QVERIFY(v.registryClerk.isEmpty() && v.academicManager.isEmpty());
        QCOMPARE(v.rector, RectorChoice::Rector);
        QCOMPARE(page->chosenDocument(), Document::CertificateFront);
    }

    void search_data()
    {
        // The engine travels as an int, since Dialect is not declared as a meta-type in this test
        // as Document and CutOutcome are. search() casts it back.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("found");
        // Each case is repeated for each engine. The tag at the front of the row name keeps the
        // names distinct and tells which database a failure belongs to.
        for (const Dialect engine : testEngines) {
            const QByteArray tag = driverTag(engine);
            QTest::newRow(tag + ": every year") << int(engine) << "MARIA" << "" << QStringList{"111", "222", "333"};
            QTest::newRow(tag + ": one year") << int(engine) << "MARIA" << "2013" << QStringList{"222"};
            QTest::newRow(tag + ": typed in lower case, blanks around")
                << int(engine) << "  maria das " << "2012" << QStringList{"111"};
            QTest::newRow(tag + ": accented letters typed in lower case")
                << int(engine) << "conceição" << "" << QStringList{"555"};
            // Two digits and two blanks are neither an empty box nor any candidate's year, so
            // nothing is found. The untouched box of the first row, by contrast, finds all years.
            QTest::newRow(tag + ": partly typed year") << int(engine) << "MARIA" << "20" << QStringList{};
            QTest::newRow(tag + ": no such name") << int(engine) << "NINGUEM" << "" << QStringList{};
        }
    }

    // A search after another one depends only on its own name and year.
    void search()
    {
        QFETCH(int, engine);
        QFETCH(QString, name);
        QFETCH(QString, year);
        QFETCH(QStringList, found);
        // init() has built an SQLite desk by now; this replaces it with one on the row's engine.
        setUpDesk(Dialect(engine));
        addCandidates();
        // The first search leaves a filter of its own, PEDRO in 2012, in force. If any part of it
        // survived, the second search for MARIA in 2013 would come back empty instead of with 222.
        this->search("PEDRO", "2012");
        QCOMPARE(registrations(), QStringList{"444"});

        this->search(name, year);
        QVERIFY2(prompts->shown.isEmpty(), qPrintable(prompts->lastText()));
        QVERIFY(fixture->certificates->dataset().isOpen());
        QCOMPARE(registrations(), found);
        // The grid has a model of its own over the dataset, so its row count is checked apart from
        // the rows themselves.
        QCOMPARE(child<QTableView>("DBGrid2")->model()->rowCount(), found.size());
    }

    void nothingToSearchOrPrint_data()
    {
        QTest::addColumn<QString>("searchedName");  // empty: no search before
        QTest::addColumn<bool>("blankSearch");      // then a search with a blank name, else a print
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rowsAfter");         // -1: the dataset stays closed
        QTest::newRow("print before any search") << "" << false << QString("Não há registro a ser impresso!") << -1;
        QTest::newRow("print of an empty result") << "NINGUEM" << false << QString("Não há registro a ser impresso!") << 0;
        // The refused search leaves the earlier result alone: 111, 222 and 333 remain, three rows.
        // MARIA DO SUL is of campus 2 and was not among them.
        QTest::newRow("blank name keeps the grid") << "MARIA" << true << QString("DIGITE UM NOME PARA PESQUISA") << 3;
    }

    void nothingToSearchOrPrint()
    {
        QFETCH(QString, searchedName);
        QFETCH(bool, blankSearch);
        QFETCH(QString, message);
        QFETCH(int, rowsAfter);
        addCandidates();
        // Without this search the dataset is never opened, which the last comparison tells as -1.
        // The search for NINGUEM opens it with 0 rows. Both give the same message when printed.
        if (!searchedName.isEmpty())
            search(searchedName);
        prompts->clear();
        // The blank name comes with a valid year, so the row also shows that a year alone is not
        // enough to search by.
        if (blankSearch)
            search("   ", "2012");
        else
            clickPrint();
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QString("notice"));
        QCOMPARE(prompts->lastText(), message);
        QVERIFY(prompts->previews.isEmpty());
        const Dataset &rows = fixture->certificates->dataset();
        // An open but empty dataset and a closed one both have nothing to print, so the closed one
        // gets -1 to keep the two apart.
        QCOMPARE(rows.isOpen() ? rows.rowCount() : -1, rowsAfter);
    }

    void documents_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<QString>("academicManager");
        QTest::addColumn<QStringList>("onEveryPage");
        QTest::addColumn<QStringList>("perCandidate");  // the pages' own texts, in row order

        // The lines shared by the enrolment declaration and both sides of the registry book,
        // checked on each page of those documents.
        const QStringList letterhead = {"Serviço Público Federal", "Ministério da Educação",
                                        "Secretaria de Educação Profissional e Tecnológica",
                                        "Coordenadoria de Registros Escolares"};
        // The names are stored in capitals, but the front shows them as "Maria das Dores", with
        // "das" in lower case. The two declarations and the registry-book front show them as
        // stored, so their rows expect capitals.
        QTest::newRow("certificate front")
            << Document::CertificateFront << ""
            << QStringList{"2ª via", "Zelvaria, " + issued, "Sérgio Almeida Rocha", "Reitor",
                           "Diretora Na Tela", "Titular do Certificado", "realizado em 2012."}
            << QStringList{"Maria das Dores", "Jose Maria de Souza"};
        QTest::newRow("certificate back")
            << Document::CertificateBack << ""
            << QStringList{"Ciências da Natureza e suas Tecnologias", "Aprovado(a)", "Reprovado(a)",
                           "Coordenador Na Tela", "Coordenador(a) de Registros Acadêmicos e Escolares",
                           "Certificação com base nos resultados do ENEM 2012.",
                           "site para verificacao do certificado: https://verifica.zelvaria.edu.br"}
            << QStringList{"Anotação do registro 111", "Anotação do registro 333"};
        QTest::newRow("partial proficiency declaration")
            << Document::PartialDeclaration << ""
            << QStringList{"Exame Nacional do Ensino Médio - ENEM 2012", "Zelvaria, " + issued,
                           "Coordenador Na Tela"}
            << QStringList{"CERTIFICA que MARIA DAS DORES", "CERTIFICA que JOSE MARIA DE SOUZA"};
        QTest::newRow("enrolment declaration")
            << Document::EnrolmentDeclaration << "Ana Gerente Lima"
            << (letterhead + QStringList{"Ana Gerente Lima", "Zelvaria, " + issued})
            << QStringList{"interessado, MARIA DAS DORES", "interessado, JOSE MARIA DE SOUZA"};
        // With no academic manager typed the page is still printed. Only the fixed text and the
        // candidate are looked for, as there is no signatory to find.
        QTest::newRow("enrolment declaration, blank signatory")
            << Document::EnrolmentDeclaration << ""
            << (letterhead + QStringList{"Declaramos, para fins de matrícula"})
            << QStringList{"MARIA DAS DORES", "JOSE MARIA DE SOUZA"};
        QTest::newRow("registry-book front")
            << Document::RegistryBookFront << ""
            << (letterhead + QStringList{"Fls.: 12", "Pasta 7", "Clara Registro", "Examinei e conferi"})
            << QStringList{"MARIA DAS DORES", "JOSE MARIA DE SOUZA"};
        // Folder, book and sheet appear here in one sentence, while the front has the sheet and
        // folder as separate texts. The values are those documents() types: 7, 3 and 12.
        QTest::newRow("registry-book back")
            << Document::RegistryBookBack << ""
            << (letterhead + QStringList{"pasta de nº 7, livro 3, folha 12", "Clara Registro",
                                         "concluiu o ensino médio em 01 de março de 2012"})
            << QStringList{"Maria das Dores", "Jose Maria de Souza"};
    }

    // Values typed after the search, campus fields edited but not saved: the
    // print shows them all, one page per candidate in the rows' order.
    void documents()
    {
        QFETCH(Document, document);
        QFETCH(QString, academicManager);
        QFETCH(QStringList, onEveryPage);
        QFETCH(QStringList, perCandidate);
        addCandidates();
        search("MARIA", "2012");
        // Settles which candidates the pages belong to before anything is printed: 111 and then
        // 333, the order of the perCandidate texts.
        QCOMPARE(registrations(), (QStringList{"111", "333"}));

        // Typed as "2" and printed as "2ª via", the text the certificate front's row looks for.
        type("EDVia", "2");
        type("edServidorRegistro", "Clara Registro");
        type("edPastaRegistro", "7");
        type("edLivro", "3");
        type("edFolha", "12");
        type("edGerenteApoioAcademico", academicManager);
        // Set on the campus record without posting it, so a print that reread the stored record
        // would show the old names instead.
        fixture->campus.setValue("NOME_DIRETOR_GERAL", "Diretora Na Tela");
        fixture->campus.setValue("NOME_COORDENADOR_REG_ACAD", "Coordenador Na Tela");
        choose(document);
        QCOMPARE(page->chosenDocument(), document);
        clickPrint();

        // A preview is recorded among the texts as "Report". That being the sole entry means no
        // question, notice or error came before it.
        QVERIFY2(prompts->texts() == QStringList{"Report"}, qPrintable(prompts->texts().join(" | ")));
        const QStringList pages = previewPages();
        // Must hold before the loop, which uses the page's index to pick the candidate's text.
        QCOMPARE(pages.size(), perCandidate.size());
        for (int i = 0; i < pages.size(); ++i) {
            for (const QString &text : onEveryPage)
                QVERIFY2(pages[i].contains(text), qPrintable(QString("page %1 lacks \"%2\": %3").arg(i + 1).arg(text, pages[i])));
            QVERIFY2(pages[i].contains(perCandidate[i]), qPrintable(QString("page %1: %2").arg(i + 1).arg(pages[i])));
        }
    }

    // Before a print that would make wrong legal documents one box lists
    // what is off; "Não imprimir" (the default) shows no preview, "Imprimir
    // assim mesmo" goes on. A print with nothing off asks nothing.
    void printAsksBeforeWrongDocuments_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("unfinishedCandidate");  // one found without birthplace and birth date
        QTest::addColumn<QStringList>("concerns");
        // The dates are counted from today so that the rows keep their meaning on whatever day the
        // tests run. Only the misspelt month and the date of 2011 are fixed.
        const QDate today = QDate::currentDate();
        const QString old = DataExtenso(today.addDays(-31)), tomorrow = DataExtenso(today.addDays(1));
        QTest::newRow("nothing off") << Document::CertificateFront << issued << "2012" << false << QStringList{};
        QTest::newRow("30 days before, as dd/MM/yyyy")
            << Document::CertificateFront << today.addDays(-30).toString("dd/MM/yyyy") << "2012" << false
            << QStringList{};
        // One day past the last accepted age, next to the row of 30 days that asks nothing. The
        // blank year adds no concern here, as the registry book does not ask about it.
        QTest::newRow("31 days before") << Document::RegistryBookBack << old << "" << false
                                        << QStringList{"a data de emissão (" + old + ") é de mais de 30 dias atrás"};
        QTest::newRow("tomorrow") << Document::EnrolmentDeclaration << tomorrow << "2012" << false
                                  << QStringList{"a data de emissão (" + tomorrow + ") é posterior a hoje"};
        // "marco" lacks its cedilla, so the text is not read as a date at all. The question quotes
        // it and gives today's date as the pattern to follow.
        QTest::newRow("a misspelt month")
            << Document::CertificateBack << "20 de marco de 2011" << "2012" << false
            << QStringList{"a data de emissão \"20 de marco de 2011\" não é uma data como \"" + issued + "\""};
        QTest::newRow("blank year, on the declaration")
            << Document::PartialDeclaration << issued << "" << false
            << QStringList{"o ano está em branco: os textos sairão sem o ano do exame (\"realizado em .\")"};
        // Front and back together include the front, so the missing birthplace and birth date
        // count. The next row prints the back alone for the same candidate and asks nothing.
        QTest::newRow("no birthplace, on the front")
            << Document::CertificateFrontAndBack << issued << "2012" << true
            << QStringList{"1 candidato sem naturalidade ou data de nascimento: MARIA SEM DADOS (inscrição 666)"};
        QTest::newRow("no birthplace, on the back alone")
            << Document::CertificateBack << issued << "2012" << true << QStringList{};
        // Fixes the order of the list when several things are off: the date, then the year, then
        // the candidates, all in one box.
        QTest::newRow("everything off")
            << Document::CertificateFront << "20 de março de 2011" << "" << true
            << QStringList{"a data de emissão (20 de março de 2011) é de mais de 30 dias atrás",
                           "o ano está em branco: os textos sairão sem o ano do exame (\"realizado em .\")",
                           "1 candidato sem naturalidade ou data de nascimento: MARIA SEM DADOS (inscrição 666)"};
    }
    void printAsksBeforeWrongDocuments()
    {
        QFETCH(Document, document);
        QFETCH(QString, date);
        QFETCH(QString, year);
        QFETCH(bool, unfinishedCandidate);
        QFETCH(QStringList, concerns);
        addCandidates();
        if (unfinishedCandidate)
            fixture->addCandidate("666", "MARIA SEM DADOS");
        // Searches with the good year first and types the row's date and year afterwards. The rows
        // found are therefore the same in each case, and only the values quoted by the documents
        // are off.
        search("MARIA", "2012");
        type("edData", date);
        type("meAno", year);
        choose(document);
        prompts->clear();
        clickPrint();
        // Nothing to ask about: the first click leads straight to the preview, and there is no
        // second click to test.
        if (concerns.isEmpty()) {
            QCOMPARE(prompts->texts(), QStringList{"Report"});
            return;
        }
        // The whole text is compared, so the lead, the order of the concerns, the line ends and
        // the closing question all have to match.
        QString question = "Confira antes de imprimir:";
        for (const QString &c : concerns)
            question += "\r\n- " + c;
        QCOMPARE(prompts->texts(), QStringList{question + "\r\n\r\nImprimir assim mesmo?"});
        QVERIFY(prompts->previews.isEmpty());

        prompts->askAnswers.enqueue(1);  // "Imprimir assim mesmo"
        clickPrint();
        QCOMPARE(prompts->previews.size(), 1);
        // The search finds 111 and 333, and 666 as well when the unfinished candidate was added.
        // Printing both sides doubles the pages: three candidates with front and back give 3 * 2 =
        // 6, two with one side give 2.
        QCOMPARE(prompts->previews.last().pageCount, (unfinishedCandidate ? 3 : 2) * (document == Document::CertificateFrontAndBack ? 2 : 1));
        QVERIFY(registered().isEmpty());  // looked at only
    }

    // A print longer than what is read at once: any page asked for, in any
    // order, shows its own candidate and keeps its code; the pages
    // delivered are registered for exactly their candidates.
    void longPrintReadAsItsPagesAreAsked()
    {
        // Three windows of rows, so the first, the middle and the last page lie in different
        // windows and cannot all come from a single read.
        const int count = 3 * PrintRows::Window;
        for (int i = 1; i <= count; ++i)
            fixture->addCertificate({{"NUM_INSCRICAO", QString::number(1000 + i)},
                                     {"NOME_INTERESSADO", QString("CANDIDATA %1").arg(i)}, {"ANO", "2012"},
                                     {"CODUNIDADE", 1}, {"CIDADENASC", "Zelvaria"}, {"DT_NASC", "07/03/1995"}});
        search("CANDIDATA", "2012");
        // A printer made here instead of a click on the page, because the test needs the job
        // itself to lay out single pages and to deliver chosen ones.
        CertificatePrinter printer(fixture->desk, "https://verifica.zelvaria.edu.br");
        const PrintResult result = printer.print(Document::CertificateBack);
        QVERIFY2(result.job, qPrintable(result.message));
        QCOMPARE(result.job->pageCount(), count);
        auto codeOn = [&](int index) {
            // Reads the code from the laid-out page without painting it. A page that shows no code
            // gives an empty string, which the check below refuses.
            const report::Page laidOut = result.job->pages()->page(index);
            const auto m = codeLine.match(laidOut.item("verification code")->text());
            return m.hasMatch() ? verification::parse(m.captured(1)).code : QString();
        };
        // Asked in the order last, first, middle, so the rows have to be read backwards as well as
        // forwards. The declarators are evaluated from left to right.
        const QString last = codeOn(count - 1), first = codeOn(0), middle = codeOn(count / 2);
        QVERIFY(!last.isEmpty() && !first.isEmpty() && !middle.isEmpty());
        QCOMPARE(codeOn(count - 1), last);  // laid out again: the same code
        // Deliveries count pages from 1 while codeOn() counts from 0: page number `count` is index
        // count - 1, and page 1 is index 0. They are passed in descending order, so the register
        // cannot depend on ascending pages.
        QCOMPARE(result.job->deliver({count, 1}).recorded, 2);
        const verification::PrintRegister reg(fixture->conn.name());
        QCOMPARE(reg.find(last)->registration, QString::number(1000 + count));
        // The registration is the stored number, 1000 plus the position, while the name is kept in
        // the form it was printed in, not in the capitals of the table.
        QCOMPARE(reg.find(last)->printedName, QString("Candidata %1").arg(count));
        QCOMPARE(reg.find(first)->registration, QStringLiteral("1001"));
        QVERIFY(!reg.find(middle));  // shown, not delivered
    }

    // A print whose rows are cut short by a lost connection is an error,
    // whether the cut comes before the first page or after it: never a
    // shorter print, never a code in the register for it, never its PDF.
    // A look-up cut before its first row runs again on the reopened
    // connection: then the print is whole.
    void printThroughACutConnection_data()
    {
        QTest::addColumn<qint64>("cutAfter");  // bytes of the server's answers, once the search is in
        QTest::addColumn<CutOutcome>("outcome");
        // One window of this print's rows is some 28 kB of answers.
        QTest::newRow("before the first row") << qint64(0) << CutOutcome::Whole;
        // 4000 bytes end inside the first window of about 28 kB. The first page cannot be laid out
        // from it, so no preview is offered.
        QTest::newRow("in the first page's rows") << qint64(4000) << CutOutcome::FailsOutright;
        // About two windows are through after 56 kB, so the cut falls in the third. The first page
        // is already there and the preview opens; the loss shows when the PDF needs the later
        // rows.
        QTest::newRow("in a later window") << qint64(60000) << CutOutcome::PdfRefused;
        // At 28 kB a window this is in the fifth, after most of the rows. Even a print that is
        // nearly complete has to be refused.
        QTest::newRow("near the end") << qint64(120000) << CutOutcome::PdfRefused;
    }
    void printThroughACutConnection()
    {
        QFETCH(qint64, cutAfter);
        QFETCH(CutOutcome, outcome);
        const int count = 300;
        {
            // Filled over a direct connection, which the end of the block closes before the desk
            // connects through the proxy.
            Connection fill(postgresSettings(), "fill");
            schema::dropTables(fill.database());
            schema::createTables(fill.database(), fill.dialect());
            demo::seedDemo(fill.database());
            // One statement makes all the rows. Adding 100000 gives each number six digits, so
            // sorting them as text and as numbers is the same, and the repeated annotation makes
            // the rows heavy enough to need several windows.
            exec(fill.name(), QString("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE, "
                                      "CIDADENASC, DT_NASC, NOTA_1, REGISTROS) "
                                      "SELECT CAST(100000 + g AS VARCHAR), 'CANDIDATA ' || g, '2012', 1, 'Zelvaria', "
                                      "TIMESTAMP '1995-03-07 00:00:00', 612.5, REPEAT('Anotação ', 20) "
                                      "FROM generate_series(1, %1) g").arg(count));
        }
        // Stands between the desk and the server. The connections that fill and check the tables
        // go straight to the server, so the cut touches the desk's connection alone.
        CutProxy proxy(postgresSettings().port);
        QVERIFY(proxy.port() > 0);
        DatabaseSettings through = postgresSettings();
        through.host = "127.0.0.1";
        through.port = proxy.port();
        through.connectTimeoutSeconds = 2;
        // Replaces the SQLite desk of init(). The prompter installed there stays in place and
        // records the boxes of the new page too.
        tearDown();
        fixture = std::make_unique<TestDesk>(through);
        fixture->activate();
        Settings settings;
        settings.verificationAddress = "https://verifica.zelvaria.edu.br";
        newPage(settings);
        search("CANDIDATA", "2012");
        // All rows are in before the cut is armed, so whatever goes missing afterwards is the
        // print's own reading.
        QCOMPARE(fixture->certificates->dataset().rowCount(), count);
        choose(Document::CertificateBack);
        prompts->clear();
        // Armed between the search and the print, because the limit is counted from here on.
        // Arming it earlier would spend the bytes on the search's answers.
        QVERIFY(proxy.cutAfter(cutAfter));
        clickPrint();

        // Uses a new direct connection, as the desk's may be dead by now. An unanswered query
        // gives -1, which cannot be mistaken for an empty register.
        auto registeredNow = [&] {
            Connection check(postgresSettings(), "check");
            QSqlQuery q = exec(check.name(), "SELECT COUNT(*) FROM ENEM_EMISSOES");
            return q.next() ? q.value(0).toInt() : -1;
        };
        // In the two other outcomes the click still ends in a preview, since what it needs up
        // front was read in time or read again.
        QCOMPARE(prompts->previews.isEmpty(), outcome == CutOutcome::FailsOutright);
        if (outcome == CutOutcome::FailsOutright) {
            QCOMPARE(prompts->shown.size(), 1);
            QCOMPARE(prompts->shown.first().kind, QString("error"));
            QVERIFY2(prompts->lastText().startsWith("A leitura do banco de dados foi interrompida antes do fim."),
                     qPrintable(prompts->lastText()));
            QCOMPARE(registeredNow(), 0);
            return;
        }
        QCOMPARE(prompts->previews.last().pageCount, count);  // every candidate planned, none dropped
        const QString pdf = dir.filePath("cut.pdf");
        QFile::remove(pdf);  // an earlier row's print
        // The recorded request is given to the real dialog. Saving walks through all the pages,
        // and so reads the windows that the click itself did not need.
        PrintPreviewDialog preview(prompts->previews.last());
        QString error;
        const bool saved = preview.savePdf(pdf, &error);
        QCOMPARE(saved, outcome == CutOutcome::Whole);
        if (saved) {
            QCOMPARE(registeredNow(), count);
            // The line end in the pattern makes the number exact: without it a count of 3000 would
            // also match 300.
            QVERIFY(run("pdfinfo", {pdf}).contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(count))));
            return;
        }
        QVERIFY2(error.contains("Os candidatos desta impressão não foram lidos por inteiro!"), qPrintable(error));
        QVERIFY(!QFile::exists(pdf));
        // No entry may remain for the pages that were laid out before the loss, since no document
        // came of them.
        QCOMPARE(registeredNow(), 0);
    }

    // "Salvar PDF" offers a name that says which document it is and of which year.
    void pdfNameSaysTheDocumentAndYear_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<QString>("fileName");
        // All names end in 2012, the year the test searches by. The side of the sheet is part of
        // the name, so the files of a front and of a back do not replace each other.
        QTest::newRow("front") << Document::CertificateFront << "certificado-frente-2012.pdf";
        QTest::newRow("back") << Document::CertificateBack << "certificado-verso-2012.pdf";
        QTest::newRow("front and back") << Document::CertificateFrontAndBack << "certificado-frente-e-verso-2012.pdf";
        QTest::newRow("partial declaration") << Document::PartialDeclaration << "declaracao-parcial-2012.pdf";
        QTest::newRow("registry-book front") << Document::RegistryBookFront << "livro-registro-frente-2012.pdf";
        QTest::newRow("registry-book back") << Document::RegistryBookBack << "livro-registro-verso-2012.pdf";
        QTest::newRow("enrolment declaration") << Document::EnrolmentDeclaration << "declaracao-matricula-2012.pdf";
    }
    void pdfNameSaysTheDocumentAndYear()
    {
        QFETCH(Document, document);
        QFETCH(QString, fileName);
        addCandidates();
        search("MARIA", "2012");
        choose(document);
        clickPrint();
        QVERIFY(!prompts->previews.isEmpty());
        QCOMPARE(prompts->previews.last().fileName, fileName);
    }

    // "Frente e Verso": each candidate's front page, then its back page, each
    // the same as the one-sided prints give.
    void frontAndBack()
    {
        addCandidates();
        search("MARIA", "2012");
        type("EDVia", "2");
        // One entry for each document in the order of the array below: fronts, backs, then both
        // sides.
        QStringList printed[3];
        const Document documents[] = {Document::CertificateFront, Document::CertificateBack,
                                      Document::CertificateFrontAndBack};
        for (int d = 0; d < 3; ++d) {
            choose(documents[d]);
            QCOMPARE(page->chosenDocument(), documents[d]);
            clickPrint();
            // Read before the next click, because previewPages() paints the latest preview only.
            printed[d] = previewPages();
        }
        // Two candidates, so two fronts. The comparison at the end uses the indexes 0 and 1 of the
        // one-sided prints.
        QCOMPARE(printed[0].size(), 2);
        // Every print has codes of its own; the pages agree in all else.
        for (QStringList &pages : printed)
            pages.replaceInStrings(codeLine, QStringLiteral("Código de verificação: (código)"));
        // With the candidates 111 and 333 the pages are front 111, back 111, front 333, back 333.
        // The codes were masked above because they differ from print to print.
        QCOMPARE(printed[2], (QStringList{printed[0][0], printed[1][0], printed[0][1], printed[1][1]}));
    }

    // The certificate back shows each candidate's code and its QR code; the
    // register keeps them only once the pages are printed or saved.
    void verificationCodesOnThePagesAndInTheRegister()
    {
        QVERIFY2(!QStandardPaths::findExecutable("zbarimg").isEmpty(), "zbar-tools is not installed");
        addCandidates();
        search("MARIA", "2012");
        type("EDVia", "2");
        choose(Document::CertificateBack);
        clickPrint();
        const verification::PrintRegister reg(fixture->conn.name());
        QVERIFY(reg.forCandidate("111", "2012", 1).isEmpty());  // a preview looked at leaves no trace

        // The pages are painted from the same request that is delivered further down, so the codes
        // read here are the ones the register receives.
        const QString pdf = dir.filePath("codes.pdf");
        const QStringList pages = paintedPages(prompts->previews.last(), pdf);
        QCOMPARE(pages.size(), 2);
        QStringList codes;
        for (const QString &p : pages) {
            const auto m = codeLine.match(p);
            QVERIFY2(m.hasMatch(), qPrintable(p));
            // parse() gives the bare code without hyphens, the form that the register's find()
            // takes.
            codes << verification::parse(m.captured(1)).code;
        }
        QVERIFY(!codes[0].isEmpty() && codes[0] != codes[1]);

        // Only the first page is drawn, which pdftoppm names with the suffix -1 for a document of
        // two pages. It belongs to candidate 111, so its QR code has to carry codes[0].
        run("pdftoppm", {"-r", "150", "-png", "-f", "1", "-l", "1", pdf, dir.filePath("codes")});
        const QString qr = run("zbarimg", {"--quiet", "--raw", dir.filePath("codes-1.png")}).trimmed();
        // The QR code carries the configured address with the grouped code as its parameter, while
        // the register is searched by the bare one.
        QCOMPARE(qr, "https://verifica.zelvaria.edu.br?codigo=" + verification::grouped(codes[0]));

        // Calls the callback that a successful print would call, with page numbers from 1. An
        // empty answer means the delivery was kept; a refusal would come back as text.
        QCOMPARE(prompts->previews.last().delivered({1, 2}), QString());  // printed
        const auto kept = reg.find(codes[0]);
        QVERIFY(kept);
        // The entry holds what the paper shows: the name as printed, "2ª via" for the typed 2, and
        // the date with its city. The registration comes from the candidate's row.
        QCOMPARE(kept->registration, QStringLiteral("111"));
        QCOMPARE(kept->document, QStringLiteral("Certificado"));
        QCOMPARE(kept->printedName, QStringLiteral("Maria das Dores"));
        QCOMPARE(kept->copy, QStringLiteral("2ª via"));
        QCOMPARE(kept->issueDate, "Zelvaria, " + issued);
        QCOMPARE(reg.find(codes[1])->registration, QStringLiteral("333"));
    }

    // The register keeps what the preview delivers: the pages of the print
    // dialog's range, each code once however often the same pages are
    // printed or saved again in that preview.
    void deliveriesKeepThePagesDelivered_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<QList<int>>("range");         // the print dialog's pages; empty: every page
        QTest::addColumn<QStringList>("printedFor");   // the candidates registered after the print
        QTest::newRow("back, every page") << Document::CertificateBack << QList<int>{} << QStringList{"111", "333"};
        QTest::newRow("back, second page") << Document::CertificateBack << QList<int>{2} << QStringList{"333"};
        // The front carries no code, so printing page 1 alone registers nobody.
        QTest::newRow("front and back, a front") << Document::CertificateFrontAndBack << QList<int>{1} << QStringList{};
        // The pages are front 111, back 111, front 333, back 333. The range 2-3 contains one back,
        // that of 111, and the front of 333 adds nothing.
        QTest::newRow("front and back, the first back")
            << Document::CertificateFrontAndBack << QList<int>{2, 3} << QStringList{"111"};
    }

    void deliveriesKeepThePagesDelivered()
    {
        QFETCH(Document, document);
        QFETCH(QList<int>, range);
        QFETCH(QStringList, printedFor);
        addCandidates();
        search("MARIA", "2012");
        choose(document);
        clickPrint();
        // One dialog serves both prints and the save, so all three work with the same job and the
        // same codes. A new click on the page would make new ones.
        PrintPreviewDialog preview(prompts->previews.last());
        prompts->clear();
        QPrinter printer(QPrinter::HighResolution);
        // Printing to a PDF file lets the test run without a printer while still going through the
        // printer's page ranges.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printer.pdf"));
        // Stays empty for the row without a range, which printPages() takes as the whole document.
        QPageRanges pages;
        for (int number : range)
            pages.addPage(number);
        printer.setPageRanges(pages);

        QVERIFY(preview.printTo(&printer));
        QCOMPARE(registered(), printedFor);
        // The same pages under the same codes: the list would grow if the second print were
        // registered apart from the first.
        QVERIFY(preview.printTo(&printer));  // printed again
        QCOMPARE(registered(), printedFor);
        prompts->fileAnswers.enqueue(dir.filePath("saved.pdf"));
        preview.savePdfAction()->trigger();  // then "Salvar PDF"
        // The PDF holds the whole document whatever range was printed before. Both candidates are
        // therefore registered by now, even in the row where only a front had been printed.
        QCOMPARE(registered(), (QStringList{"111", "333"}));
        QVERIFY(QFile::exists(dir.filePath("saved.pdf")));
        // The save dialog and the box naming the file, no error box.
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown.last().kind, QString("notice"));
    }

    // A register that cannot be written (an older database without it) is an
    // error: the box says the documents must not be handed out, and the PDF
    // is not kept.
    void unregisteredPrintIsAnError()
    {
        addCandidates();
        search("MARIA", "2012");
        choose(Document::CertificateBack);
        clickPrint();
        PrintPreviewDialog preview(prompts->previews.last());
        // The table is dropped once the preview exists, so the pages can still be laid out and
        // painted, and it is the registration alone that fails.
        exec(fixture->conn.name(), "DROP TABLE ENEM_EMISSOES");
        prompts->clear();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printer.pdf"));
        // The pages do reach the printer's file, yet the print counts as failed because its
        // delivery did not hold.
        QVERIFY(!preview.printTo(&printer));
        // Ends where the database's own error text begins, which is why the boxes are compared by
        // their start.
        const QString refusal = QStringLiteral("Não foi possível registrar a emissão dos documentos impressos!\r\n"
                                               "Estes documentos não devem ser entregues: seus códigos de "
                                               "verificação não constam do registro de emissões.\r\nErro: ");
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QString("error"));
        QVERIFY2(prompts->lastText().startsWith(refusal), qPrintable(prompts->lastText()));

        const QString pdf = dir.filePath("unregistered.pdf");
        prompts->fileAnswers.enqueue(pdf);
        preview.savePdfAction()->trigger();
        QVERIFY(!QFile::exists(pdf));
        // The box of the save puts its own heading and the file's path before the same refusal, so
        // the clerk learns both that there is no file and why.
        QVERIFY2(prompts->lastText().startsWith("Não foi possível gravar o arquivo PDF:\r\n" + pdf + "\r\n" + refusal),
                 qPrintable(prompts->lastText()));
    }

    // The candidate's prints listed; only profile "A" cancels one, with a
    // reason and after confirming.
    void printsWindowCancelsForProfileA_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("A") << "A";
        QTest::newRow("other profile") << "U";
    }
    void printsWindowCancelsForProfileA()
    {
        QFETCH(QString, profile);
        fixture->desk.setProfile(profile);
        const verification::PrintRegister reg(fixture->conn.name());
        const QString code = verification::newCode();
        // Written straight to the register, so the window has a print to list without any preview
        // being made.
        reg.record({{code, "111", "2012", 1, "Certificado", "2ª via", "Zelvaria, 5 de maio de 2014", "Maria"}},
                   1001, "ESTACAO");
        TfEmissoes window(fixture->desk, "111", "2012", "MARIA DAS DORES");
        auto *table = window.findChild<QTableWidget *>("twEmissoes");
        auto *cancel = window.findChild<QPushButton *>("btCancelarEmissao");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), verification::grouped(code));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Válida"));
        table->selectRow(0);
        window.findChild<QLineEdit *>("edMotivo")->setText("Folha manchada");
        // The print is selected, valid and of the desk's campus, and a reason is typed. The
        // profile is all that differs between the two rows.
        QCOMPARE(cancel->isEnabled(), profile == "A");
        if (profile != "A") {
            // A disabled button ignores clicks, so the method is called directly: it has to refuse
            // other profiles by itself and not rely on the button's state.
            window.btCancelarEmissaoClick();
            QVERIFY(!reg.find(code)->cancelled());
            return;
        }
        // Queued before the click, because the confirmation is asked while the click is being
        // handled.
        prompts->confirmAnswers.enqueue(true);
        cancel->click();
        QVERIFY(reg.find(code)->cancelled());
        QCOMPARE(reg.find(code)->cancelReason, QStringLiteral("Folha manchada"));
        QVERIFY(table->item(0, 1)->text().startsWith("Cancelada em "));
        QCOMPARE(table->item(0, 8)->text(), QStringLiteral("Folha manchada"));
        // The row is still there with its reason, but a cancelled print cannot be cancelled again.
        QVERIFY(!cancel->isEnabled());
    }

    // A sheet in hand: its code as typed or scanned (case, blanks and
    // hyphens aside, O and I read as 0 and 1) finds its print, whoever's it
    // is, with the issue date as printed in a column of its own and the
    // state beside the code; a code of another campus is shown, not cancelled.
    void printsWindowFindsAPrintByTheCodeOnTheSheet_data()
    {
        // "lower", "mistyped" and "unknown" are not typed as they stand; the test replaces them
        // with codes made from the one it recorded.
        QTest::addColumn<QString>("typedAs");   // "%1": the code as printed
        QTest::addColumn<int>("campus");        // of the print
        QTest::addColumn<QString>("refusal");   // empty: found
        QTest::newRow("scanned") << "%1" << 1 << QString();
        QTest::newRow("typed in lower case, without hyphens, O for 0") << "lower" << 1 << QString();
        QTest::newRow("another campus's print") << "%1" << 2 << QString();
        QTest::newRow("a mistyped character") << "mistyped" << 1
            << QString("O código de verificação foi digitado errado (caractere de controle não confere).");
        QTest::newRow("too short") << "ABCD-EFGH" << 1 << QString("O código de verificação é inválido.");
        // The test fills "%2" with a single call to arg(), which replaces the lowest-numbered
        // marker whatever its number.
        QTest::newRow("no such print") << "unknown" << 1 << QString("Nenhuma emissão tem o código %2.");
    }
    void printsWindowFindsAPrintByTheCodeOnTheSheet()
    {
        QFETCH(QString, typedAs);
        QFETCH(int, campus);
        QFETCH(QString, refusal);
        const verification::PrintRegister reg(fixture->conn.name());
        QString code = verification::newCode();
        // New codes are drawn until one has a zero. Without it, the row that types O for 0 would
        // have nothing to replace.
        while (!code.contains('0'))  // a code with a zero, to type it as the letter O
            code = verification::newCode();
        // The first entry belongs to the candidate the window opens for. The second is the one
        // looked up, of another candidate and of the row's campus, so finding it shows that the
        // look-up is not tied to the window's candidate.
        reg.record({{verification::newCode(), "111", "2012", 1, "Certificado", "", "Zelvaria, 1 de abril de 2024", "Maria"},
                    {code, "222", "2013", campus, "Declaração Parcial de Proficiência", "2ª via",
                     "Zelvaria, 5 de maio de 2024", "Maria Silva"}},
                   1001, "ESTACAO");
        const QString printed = verification::grouped(code);
        QString unknown = verification::newCode();
        QString typed = typedAs.arg(printed);
        // The lower-case form starts from the bare code and so has no hyphens. The mistyped one
        // changes the fourth character to another letter and keeps the length, so the control
        // character has to reveal it. The unknown one is a well-formed code that was never
        // recorded.
        if (typedAs == "lower")
            typed = QString(code).replace('0', 'O').toLower();
        else if (typedAs == "mistyped")
            typed = printed.left(3) + (printed[3] == 'A' ? 'B' : 'A') + printed.mid(4);
        else if (typedAs == "unknown")
            typed = verification::grouped(unknown);
        TfEmissoes window(fixture->desk, "111", "2012", "MARIA DAS DORES");
        auto *table = window.findChild<QTableWidget *>("twEmissoes");
        auto *box = window.findChild<QLineEdit *>("edCodigo");
        QVERIFY(box);
        QCOMPARE(table->rowCount(), 1);  // the candidate's own print first
        box->setText(typed);
        QTest::keyClick(box, Qt::Key_Return);

        if (!refusal.isEmpty()) {
            const QString expected = typedAs == "unknown" ? refusal.arg(verification::grouped(unknown)) : refusal;
            QCOMPARE(prompts->texts(), QStringList{expected});
            QCOMPARE(table->rowCount(), 1);
            // After a refusal the table still shows the candidate's own print: one complete code,
            // and not the one that was looked up.
            QCOMPARE(table->item(0, 0)->text().remove('-').size(), verification::CodeLength);
            QVERIFY(table->item(0, 0)->text() != printed);
            return;
        }
        QVERIFY2(prompts->shown.isEmpty(), qPrintable(prompts->lastText()));
        // Still one row, but now the print that was found: the look-up replaces the candidate's
        // list instead of adding to it.
        QCOMPARE(table->rowCount(), 1);
        QStringList row;
        for (int col = 0; col < table->columnCount(); ++col)
            row << table->item(0, col)->text();
        QCOMPARE(row.mid(0, 5), (QStringList{printed, "Válida", "Declaração Parcial de Proficiência", "2ª via",
                                             "Zelvaria, 5 de maio de 2024"}));
        // The heading follows the print found, not the candidate the window was opened for.
        QVERIFY(window.findChild<QLabel *>("lbCandidato")->text().startsWith("Maria Silva — inscrição 222 — 2013"));
        window.findChild<QLineEdit *>("edMotivo")->setText("Folha manchada");
        // No row is selected by hand. With the reason typed, the campus of the print found is what
        // decides whether it can be cancelled.
        QCOMPARE(window.findChild<QPushButton *>("btCancelarEmissao")->isEnabled(), campus == 1);
    }

    void whichPrintsCarryACode_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<bool>("codesOn");
        QTest::addColumn<bool>("showsCode");
        QTest::addColumn<bool>("registered");
        QTest::newRow("partial declaration") << Document::PartialDeclaration << true << true << true;
        QTest::newRow("enrolment declaration") << Document::EnrolmentDeclaration << true << true << true;
        // Turning the codes off takes them from the paper, but the print is still registered. The
        // front and the registry book, in the next rows, have neither a code nor an entry.
        QTest::newRow("back, codes off") << Document::CertificateBack << false << false << true;
        QTest::newRow("front alone") << Document::CertificateFront << true << false << false;
        QTest::newRow("registry book") << Document::RegistryBookBack << true << false << false;
    }
    void whichPrintsCarryACode()
    {
        QFETCH(Document, document);
        QFETCH(bool, codesOn);
        QFETCH(bool, showsCode);
        QFETCH(bool, registered);
        Settings settings;
        settings.verificationAddress = "https://verifica.zelvaria.edu.br";
        settings.verificationCode = codesOn;
        // The page hands the address and the switch to its printer when it is constructed, so
        // other settings need a new page.
        newPage(settings);
        addCandidates();
        search("MARIA", "2012");
        choose(document);
        clickPrint();
        const QString pdf = dir.filePath("which.pdf");
        const QStringList pages = paintedPages(prompts->previews.last(), pdf);
        QCOMPARE(codeLine.match(pages.first()).hasMatch(), showsCode);
        // Checks that the declaration names the address in words next to its code, where a reader
        // finds out how to verify it.
        if (document == Document::PartialDeclaration)
            QVERIFY(pages.first().contains("(verifique em https://verifica.zelvaria.edu.br)"));
        run("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", pdf, dir.filePath("which")});
        QVERIFY(run("zbarimg", {"--quiet", "--raw", dir.filePath("which-1.png")}).isEmpty());
        // Delivers both pages in all rows, so a register left empty is due to the kind of document
        // and not to pages left out.
        QCOMPARE(prompts->previews.last().delivered({1, 2}), QString());
        QCOMPARE(verification::PrintRegister(fixture->conn.name()).forCandidate("111", "2012", 1).size(),
                 registered ? 1 : 0);
    }

    void rectorsAct_data()
    {
        QTest::addColumn<bool>("acting");
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // 80 characters, then 15 that are not printed.
        const QString act95 = QString("Portaria nº 1.234 de 15 de janeiro de 2012, publicada no DOU de 16/01/2012, p. 9")
                              + "ZZZ-NAO-IMPRIME";
        // Two printed lines of 40 characters hold 80 of the 95; the tail must not appear on the
        // page. The next row repeats the text for the acting rector, whose act is a column of its
        // own.
        QTest::newRow("95 characters") << false << act95 << "Reitor" << "Sérgio Almeida Rocha";
        QTest::newRow("acting rector's act") << true << act95 << "Reitora em Exercício" << "Beatriz Nunes Calado";
        QTest::newRow("shorter than a line") << false << "Portaria nº 9 de 01/02/2013" << "Reitor"
                                             << "Sérgio Almeida Rocha";
    }

    // The two lines of the act come from the rector chosen at the print, even
    // when the choice changed after the search.
    void rectorsAct()
    {
        QFETCH(bool, acting);
        QFETCH(QString, act);
        QFETCH(QString, title);
        QFETCH(QString, name);
        addCandidates();
        // "MARIA DAS" matches only candidate 111, hence the single page expected below.
        search("MARIA DAS", "2012");
        // Written past the data layer, which cuts a text to its column: SQLite
        // keeps all 95 characters, as a longer column would.
        exec(fixture->conn.name(), QString("UPDATE ENEM_AREAS_CONHECIMENTO SET %1 = ?")
                               .arg(acting ? "PORTARIA_REITOR_EXERCICIO" : "PORTARIA_REITOR"), {act});
        // The update went past the open dataset, so it is reopened to read the new text and then
        // put back in the edit state in which the main window keeps it.
        fixture->institution.close();
        fixture->institution.open();
        fixture->institution.edit();
        // Chosen after the search, so the name, title and act have to be taken at the print.
        child<QRadioButton>(acting ? "rbReitorExercicio" : "rbReitor")->setChecked(true);
        clickPrint();

        const QStringList pages = previewPages();
        QCOMPARE(pages.size(), 1);
        const QString &front = pages.first();
        // The first line ends after 40 characters, possibly at a blank, and the page's text has
        // its blanks collapsed, so each half is trimmed before the look-up.
        QVERIFY2(front.contains(act.left(40).trimmed()), qPrintable(front));
        QVERIFY2(front.contains(act.mid(40, 40).trimmed()), qPrintable(front));
        // Needed for the act of 27 characters: its tail would be an empty string, which any text
        // contains, and the check would fail.
        if (act.size() > 80)
            QVERIFY2(!front.contains(act.mid(80).trimmed()), qPrintable(front));
        QVERIFY2(front.contains(name) && front.contains(title), qPrintable(front));
    }

    void observationOfTheFirstRowsYear_data()
    {
        QTest::addColumn<QStringList>("years");        // of the printed candidates, in row order
        QTest::addColumn<QString>("observationsAt");    // the observations' row before the print
        QTest::addColumn<QString>("printedFor");        // the year whose observation every back shows
        // The first row's year is 2013, so the print moves the observations from 2012 to 2013, and
        // the back of the 2012 candidate shows the 2013 text too.
        QTest::newRow("several years") << QStringList{"2013", "2012", "2013"} << "2012" << "2013";
        // No observation exists for 2015. The dataset stays where it was, at 2013, and the year of
        // the second candidate is not tried.
        QTest::newRow("no observation for the year") << QStringList{"2015", "2012"} << "2013" << "2013";
        QTest::newRow("letter case aside") << QStringList{"aa12", "2012"} << "2012" << "AA12";
    }

    void observationOfTheFirstRowsYear()
    {
        QFETCH(QStringList, years);
        QFETCH(QString, observationsAt);
        QFETCH(QString, printedFor);
        // Adds a year that contains letters, so the last row of the data has a stored AA12 to be
        // found by "aa12". The refresh makes the open dataset see it.
        exec(fixture->conn.name(), "INSERT INTO ENEM_OBSERVACOES (ANO, OBSERVACOES) VALUES (?, ?)",
             {"AA12", "Certificação com base nos resultados do ENEM AA12."});
        fixture->observations.refresh();
        // The numbers rise from 500 while the name is the same for all, so the rows come in the
        // order of the `years` list and its first entry is the year that counts.
        for (int i = 0; i < years.size(); ++i)
            fixture->addCertificate({{"NUM_INSCRICAO", QString::number(500 + i)}, {"NOME_INTERESSADO", "ANA"},
                            {"ANO", years[i]}, {"CODUNIDADE", 1}});
        QVERIFY(fixture->observations.locate("ANO", observationsAt));
        search("ANA");
        choose(Document::CertificateBack);
        clickPrint();

        // The print leaves the dataset standing on the observation it used, which tells a wrong
        // year apart from a wrong text on the page.
        QCOMPARE(fixture->observations.value("ANO").toString(), printedFor);
        const QStringList pages = previewPages();
        QCOMPARE(pages.size(), years.size());
        for (const QString &p : pages)
            QVERIFY2(p.contains("Certificação com base nos resultados do ENEM " + printedFor + "."), qPrintable(p));
    }

    // A refused new observation stays the user's to save or abandon: the print
    // reads the year's stored observation and never posts the pending row,
    // not even once another desk has removed the year it collided with.
    void printNeverPostsAPendingObservation()
    {
        addCandidates();
        Dataset &obs = fixture->observations;
        obs.insert();
        obs.setValue("ANO", "2012");
        obs.setValue("OBSERVACOES", "Observação recusada");
        // 2012 already has an observation, so the post is refused and the new row stays pending in
        // the insert state, where the print will meet it.
        QVERIFY_THROWS_EXCEPTION(DbError, obs.post());
        search("PEDRO", "2012");
        choose(Document::CertificateBack);

        clickPrint();
        // A print that tried to post the row would run into the same collision and show the
        // database's complaint about uniqueness.
        QVERIFY2(!prompts->texts().join(' ').contains("UNIQUE", Qt::CaseInsensitive), qPrintable(prompts->texts().join(' ')));
        // The text comes from the stored observation, although the pending row for the same year
        // holds another.
        QVERIFY(previewPages().join(' ').contains("Certificação com base nos resultados do ENEM 2012."));
        QCOMPARE(obs.state(), Dataset::State::Insert);

        // With the stored row gone nothing would stop a post any more. The count at the end
        // therefore proves that the print did not try, where the first half could only show a
        // refused attempt.
        exec(fixture->conn.name(), "DELETE FROM ENEM_OBSERVACOES WHERE ANO = ?", {"2012"});
        prompts->clear();
        clickPrint();
        QCOMPARE(prompts->previews.size(), 1);
        QCOMPARE(obs.state(), Dataset::State::Insert);
        QSqlQuery q = exec(fixture->conn.name(), "SELECT COUNT(*) FROM ENEM_OBSERVACOES WHERE ANO = ?", {"2012"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The print reopens whatever filter is in force (here the end of an
    // import's), not the print tab's boxes; a row being edited elsewhere is
    // dropped, not saved.
    void printReopensTheFilterInForce()
    {
        addCandidates();
        // Year and registration together select 111 and 333, without going through the tab's
        // search.
        fixture->certificates->applyFilter({CertificateDataset::yearIs("2012"),
                                   CertificateDataset::registrationAmong({"333", "111"})});
        fixture->certificates->AbrirCertificado();
        // Leaves a changed name in the row without posting it. Reopening has to drop the change:
        // neither the pages nor the table may show it.
        fixture->certificates->dataset().edit();
        fixture->certificates->dataset().setValue("NOME_INTERESSADO", "NOME NAO SALVO");
        // No search follows. PEDRO in 2013 matches nobody, so a print that used these boxes would
        // have no rows at all.
        type("edNomeAlunoImp", "PEDRO");
        type("meAno", "2013");
        clickPrint();

        QCOMPARE(registrations(), (QStringList{"111", "333"}));
        const QStringList pages = previewPages();
        QCOMPARE(pages.size(), 2);
        // Compared without regard to case, because the certificate prints names in mixed case and
        // not as they were typed.
        QVERIFY(!pages.join(' ').contains("Nao Salvo", Qt::CaseInsensitive));
        QSqlQuery q = exec(fixture->conn.name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE NOME_INTERESSADO = ?",
                           {"NOME NAO SALVO"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void letterheadWithoutHeadquarters()
    {
        addCandidates();
        // The ministry and secretariat lines depend on this row. Without it they vanish from the
        // letterhead, while the federal service and the school records office stay.
        exec(fixture->conn.name(), "DELETE FROM DOLM_UNIDADES WHERE CODUNIDADE = ?", {0});
        search("PEDRO");
        choose(Document::EnrolmentDeclaration);
        clickPrint();

        const QStringList pages = previewPages();
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains("Serviço Público Federal"));
        QVERIFY(pages[0].contains("Coordenadoria de Registros Escolares"));
        QVERIFY(!pages[0].contains("Ministério da Educação"));
        QVERIFY(!pages[0].contains("Secretaria de Educação"));
    }

    void enterInTheNameBoxSearches()
    {
        addCandidates();
        auto *name = child<QLineEdit>("edNomeAlunoImp");
        auto *button = child<QPushButton>("btPesquisarImp");
        QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
        // The focus events are sent by hand, since the page is never shown and would not receive
        // them from the window system.
        QCoreApplication::sendEvent(name, &in);
        // The search button is the default one only while the name box has the focus; once the
        // focus leaves, Enter no longer starts a search.
        QVERIFY(button->isDefault());
        // Typed in lower case and still found as PEDRO ALVES, here through real key events instead
        // of the insertion that type() uses.
        QTest::keyClicks(name, "pedro");
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(registrations(), QStringList{"444"});
        QCoreApplication::sendEvent(name, &out);
        QVERIFY(!button->isDefault());
    }

    void everyQuitButtonAsksToClose()
    {
        QSignalSpy quit(page.get(), &PrintPage::quitRequested);
        // Finds the buttons of hidden sub-tabs as well, and click() works on them without their
        // sub-tab being shown.
        const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
        int quitButtons = 0;
        for (QPushButton *b : buttons)
            if (b->text() == "&Sair") {
                b->click();
                // The running count makes sure that each click emits the signal exactly once more,
                // neither never nor twice.
                QCOMPARE(quit.size(), ++quitButtons);
            }
        // One for each sub-tab. Without this check the loop would also pass if it found no button
        // at all.
        QCOMPARE(quitButtons, 4);
    }
};

// Supplies main() with an application object that widgets can run under. The moc file is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TstPrint)
#include "tst_print.moc"
