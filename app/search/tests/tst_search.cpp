// The search tab over a real database (SQLite and the test PostgreSQL
// server): the statement for every filter combination, the rows each choice
// finds and their order, the inputs that keep a typed year out of the
// statement, the error of a rejected statement, the grid that reads a long
// result a block at a time with the number found beneath it, the export
// handed the search read again, and the listing painted to a PDF and read
// back with poppler.

#include "listing.h"
#include "searchpage.h"

#include "connection.h"
#include "dataset.h"
#include "desk.h"
#include "scriptedprompter.h"
#include "controls.h"
#include "testdb.h"
#include "testpdf.h"
#include "testrows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;
using search::Ordering;
using search::Registry;
using search::SearchChoice;

Q_DECLARE_METATYPE(vellacor::search::SearchChoice)

namespace {

const QString base = QStringLiteral(
    "SELECT ANO,NUM_INSCRICAO,NOME_INTERESSADO,CPF,DOLM_UNIDADES.SIGLA,NR_LIVRO,NR_FOLHA,NR_PASTA,DATA_REG,ANO_1,"
    "NOTA_1,ANO_2,NOTA_2,ANO_3,NOTA_3,ANO_4,NOTA_4,ANO_5,NOTA_5,DOCUMENTO,ORGAOEMISSOR,CIDADENASC,ESTADONASC,"
    "DT_NASC,ENEM_CERTIFICADO.ENDERECO,END_NUMERO,END_COMPLEMENTO,END_BAIRRO,END_CIDADE,END_CIDADE_UF,END_CEP,"
    "NOME_MAE,NOME_PAI,SEXO FROM ENEM_CERTIFICADO, DOLM_UNIDADES WHERE ENEM_CERTIFICADO.CODUNIDADE = "
    "DOLM_UNIDADES.CODUNIDADE");

const QStringList columns = {
    "ANO",      "NUM_INSCRICAO", "NOME_INTERESSADO", "CPF",        "SIGLA",         "NR_LIVRO", "NR_FOLHA",
    "NR_PASTA", "DATA_REG",      "ANO_1",            "NOTA_1",     "ANO_2",         "NOTA_2",   "ANO_3",
    "NOTA_3",   "ANO_4",         "NOTA_4",           "ANO_5",      "NOTA_5",        "DOCUMENTO", "ORGAOEMISSOR",
    "CIDADENASC", "ESTADONASC",  "DT_NASC",          "ENDERECO",   "END_NUMERO",    "END_COMPLEMENTO",
    "END_BAIRRO", "END_CIDADE",  "END_CIDADE_UF",    "END_CEP",    "NOME_MAE",      "NOME_PAI", "SEXO"};

SearchChoice choice(int campus, const QString &year, Registry registry, Ordering ordering, const QString &name = {})
{
    return {campus, year, registry, ordering, name};
}

// The candidates of the fixture. The seeded campuses are 0 "Reitoria",
// 1 "Campus Norte" and 2 "Campus Sul"; campus 9 has no campus row.
struct Candidate {
    const char *number, *name, *year;
    int campus;
    const char *cpf, *book, *sheet, *registered;
};
const Candidate candidates[] = {
    {"111", "ANA ALVES", "2012", 1, "40000000000", "3", "10", "05/02/2013"},
    {"222", "BRUNO COSTA", "2013", 2, "20000000000", nullptr, "12", nullptr},  // a sheet but no book
    {"333", "CARLA DIAS", "2012", 2, "50000000000", "1", "05", "01/02/2013"},
    {"444", "DANIEL ERNESTO", "2012", 1, "10000000000", nullptr, nullptr, nullptr},
    {"555", "EDUARDO FARIAS", "2013", 9, "60000000000", "2", "01", "01/03/2013"},
    {"666", "FABIO GOMES", "2013", 0, "30000000000", "3", "08", "03/02/2013"},
};

} // namespace

class TstSearch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    Connection *conn = nullptr;  // the desk's
    std::unique_ptr<SearchPage> page;
    ScriptedPrompter *prompts = nullptr;

    void tearDown()
    {
        page.reset();
        conn = nullptr;
        desk.reset();
    }

    // The page as the main window leaves it after a visit to the tab.
    void setUpPage(Dialect driver)
    {
        tearDown();
        desk = std::make_unique<Desk>(freshDatabase(driver, dir, true), "tst");
        conn = &desk->connection();
        addCandidates();
        page = std::make_unique<SearchPage>(*desk);
        page->openCampusList();
        page->openYearList();
        page->selectAllYears();
        prompts = ScriptedPrompter::installNew();
    }

    void addCandidates()
    {
        Dataset ds(conn->name());
        ds.setSql("SELECT * FROM ENEM_CERTIFICADO WHERE 1 = 0");
        ds.setUpdateTable("ENEM_CERTIFICADO");
        ds.open();
        for (const Candidate &c : candidates) {
            ds.insert();
            ds.setValue("NUM_INSCRICAO", c.number);
            ds.setValue("NOME_INTERESSADO", c.name);
            ds.setValue("ANO", c.year);
            ds.setValue("CODUNIDADE", c.campus);
            ds.setValue("CPF", c.cpf);
            ds.setValue("NR_LIVRO", c.book);
            ds.setValue("NR_FOLHA", c.sheet);
            ds.setValue("DATA_REG", c.registered);
            ds.setValue("NOTA_1", 95.5);
            ds.setValue("NOTA_2", 612);
            ds.post();
        }
    }

    template <typename T> T *child(const char *name) const { return testing::child<T>(page.get(), name); }

    // Sets the tab's boxes as a user picks them.
    void choose(const SearchChoice &c)
    {
        auto *campus = child<QComboBox>("cbUnidade");
        campus->setCurrentIndex(campus->findData(c.campus));
        auto *year = child<QComboBox>("cbAno");
        year->setCurrentIndex(year->findText(c.year));
        child<QComboBox>("cbOrdem")->setCurrentIndex(int(c.ordering));
        const char *registry[] = {"rbTodos", "rbRegistrado", "rbNaoRegistrado"};
        child<QRadioButton>(registry[int(c.registry)])->setChecked(true);
        child<QLineEdit>("edNome")->setText(c.name);
    }

    QAbstractItemModel *grid() const { return child<QTableView>("DBGridRelatorio")->model(); }
    QString found() const { return child<QLabel>("lbEncontrados")->text(); }

    // Pesquisar, and the count that follows the first rows.
    void searchAndCount()
    {
        QSignalSpy counted(page.get(), &SearchPage::rowsCounted);
        click("btPesquisar");
        QVERIFY(!counted.isEmpty() || counted.wait());
    }

    void click(const char *button) { child<QPushButton>(button)->click(); }

    // The registration numbers on the grid's lines, in order.
    QStringList registrations() const
    {
        QStringList out;
        const int column = int(columns.indexOf("NUM_INSCRICAO"));
        for (int r = 0; r < grid()->rowCount(); ++r)
            out << grid()->index(r, column).data().toString();
        return out;
    }

    // The last preview painted to a PDF; one text per page, blanks collapsed.
    QStringList previewPages()
    {
        if (prompts->previews.isEmpty())
            return {};
        return paintedPages(prompts->previews.last(), dir.filePath(QStringLiteral("listing%1.pdf").arg(rand())));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SearchChoice>();
        QVERIFY(dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "poppler-utils is not installed");
    }
    void cleanup() { tearDown(); }

    void statement_data()
    {
        QTest::addColumn<SearchChoice>("choice");
        QTest::addColumn<QStringList>("conditions");  // the lines after the base line
        QTest::addColumn<QVariantMap>("inputs");

        const QString all = "<<TODOS>>";
        const Ordering orderings[] = {Ordering::Name, Ordering::Cpf, Ordering::RegistryDate, Ordering::Registration,
                                      Ordering::BookAndSheet};
        const char *orderTexts[] = {"NOME_INTERESSADO", "CPF", "DATA_REG", "NUM_INSCRICAO", "NR_LIVRO, NR_FOLHA"};
        // Each ordering ends with the rest of the unique key, so equal names come in one order.
        const char *orderLists[] = {"NOME_INTERESSADO, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE",
                                    "CPF, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE",
                                    "DATA_REG, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE",
                                    "NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE",
                                    "NR_LIVRO, NR_FOLHA, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE"};
        const struct {
            Registry registry;
            const char *name, *line;
        } registries[] = {{Registry::All, "Todos", nullptr},
                          {Registry::Registered, "Registrado", "AND NR_LIVRO IS NOT NULL"},
                          {Registry::NotRegistered, "Não Registrado", "AND NR_LIVRO IS NULL"}};
        int order = 0;
        for (const int campus : {-1, 5})
            for (const QString &year : {all, QString("2012")})
                for (const auto &r : registries) {
                    QStringList lines;
                    QVariantMap inputs;
                    if (campus != -1) {
                        lines << "AND ENEM_CERTIFICADO.CODUNIDADE=:CODUNIDADE";
                        inputs["CODUNIDADE"] = campus;
                    }
                    if (year != all) {
                        lines << "AND ANO = :ANO";
                        inputs["ANO"] = year;
                    }
                    if (r.line)
                        lines << r.line;
                    const int o = order++ % 5;
                    lines << QString("ORDER BY ") + orderLists[o];
                    QTest::addRow("campus %d, year %s, %s, %s", campus, qPrintable(year), r.name, orderTexts[o])
                        << choice(campus, year, r.registry, orderings[o]) << lines << inputs;
                }
        // Whatever is typed in "Ano:" stays an input.
        QTest::newRow("year with a quote")
            << choice(-1, "2012' OR '1'='1", Registry::All, Ordering::Name)
            << QStringList{"AND ANO = :ANO", "ORDER BY NOME_INTERESSADO, NUM_INSCRICAO, ANO, ENEM_CERTIFICADO.CODUNIDADE"}
            << QVariantMap{{"ANO", "2012' OR '1'='1"}};
    }

    void statement()
    {
        QFETCH(SearchChoice, choice);
        QFETCH(QStringList, conditions);
        QFETCH(QVariantMap, inputs);
        const search::SearchStatement s = search::searchStatement(choice, Dialect::PostgreSql);
        QCOMPARE(s.sql, (QStringList{base} + conditions).join('\n'));
        QCOMPARE(s.inputs, inputs);
    }

    void rows_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<SearchChoice>("choice");
        QTest::addColumn<QStringList>("found");  // in the listed order
        for (const Dialect engine : testEngines) {
            const QByteArray tag = driverTag(engine);
            const int e = int(engine);
            // The certificate of campus 9, which has no campus row, is never listed.
            QTest::newRow(tag + ": every campus")
                << e << choice(-1, "<<TODOS>>", Registry::All, Ordering::Name)
                << QStringList{"111", "222", "333", "444", "666"};
            QTest::newRow(tag + ": one campus")
                << e << choice(1, "<<TODOS>>", Registry::All, Ordering::Name) << QStringList{"111", "444"};
            QTest::newRow(tag + ": one campus and year")
                << e << choice(2, "2012", Registry::All, Ordering::Name) << QStringList{"333"};
            QTest::newRow(tag + ": registered")
                << e << choice(-1, "<<TODOS>>", Registry::Registered, Ordering::Name)
                << QStringList{"111", "333", "666"};
            // Only the book decides: 222 has a sheet but no book.
            QTest::newRow(tag + ": not registered")
                << e << choice(-1, "<<TODOS>>", Registry::NotRegistered, Ordering::Name)
                << QStringList{"222", "444"};
            QTest::newRow(tag + ": by CPF")
                << e << choice(-1, "<<TODOS>>", Registry::All, Ordering::Cpf)
                << QStringList{"444", "222", "666", "111", "333"};
            QTest::newRow(tag + ": by registry date")
                << e << choice(-1, "<<TODOS>>", Registry::Registered, Ordering::RegistryDate)
                << QStringList{"333", "666", "111"};
            QTest::newRow(tag + ": by registration, one year")
                << e << choice(-1, "2013", Registry::All, Ordering::Registration) << QStringList{"222", "666"};
            QTest::newRow(tag + ": by book, then sheet")
                << e << choice(-1, "<<TODOS>>", Registry::Registered, Ordering::BookAndSheet)
                << QStringList{"333", "666", "111"};
            // A name as people type it: accents and letter case aside.
            QTest::newRow(tag + ": a name") << e << choice(-1, "<<TODOS>>", Registry::All, Ordering::Name, "costa")
                                            << QStringList{"222"};
            QTest::newRow(tag + ": a name with an accent")
                << e << choice(0, "<<TODOS>>", Registry::All, Ordering::Name, QString::fromUtf8("FÁBIO"))
                << QStringList{"666"};
            QTest::newRow(tag + ": a name and a year")
                << e << choice(-1, "2012", Registry::All, Ordering::Name, "A") << QStringList{"111", "333", "444"};
        }
    }

    // A search after another one depends only on its own choices.
    void rows()
    {
        QFETCH(int, engine);
        QFETCH(SearchChoice, choice);
        QFETCH(QStringList, found);
        setUpPage(Dialect(engine));
        choose(::choice(2, "2013", Registry::Registered, Ordering::Cpf));
        click("btPesquisar");
        QCOMPARE(registrations(), QStringList{});

        choose(choice);
        QCOMPARE(page->searchChoice().campus, choice.campus);
        QCOMPARE(page->searchChoice().year, choice.year);
        click("btPesquisar");
        QVERIFY2(prompts->shown.isEmpty(), qPrintable(prompts->lastText()));
        QCOMPARE(registrations(), found);
        QCOMPARE(this->found(), found.size() == 1 ? QString("1 certificado encontrado.")
                                                  : QString("%1 certificados encontrados.").arg(found.size()));

        // The result carries the column names, in order, and so does the grid.
        QStringList names;
        for (const Field &f : page->rows().fields())
            names << f.displayName;
        QCOMPARE(names, columns);
        QStringList titles;
        for (int c = 0; c < grid()->columnCount(); ++c)
            titles << grid()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, columns);
        QCOMPARE(child<QTableView>("DBGridRelatorio")->horizontalHeader()->sectionSize(columns.indexOf("NOME_INTERESSADO")), 356);
    }

    void searchFindingNothing_data() { addEngineRows(); }

    // The line under the grid says so; no box interrupts the choices.
    void searchFindingNothing()
    {
        QFETCH(int, engine);
        setUpPage(Dialect(engine));
        choose(choice(-1, "<<TODOS>>", Registry::All, Ordering::Name, "ZULEICA"));
        click("btPesquisar");
        QCOMPARE(grid()->rowCount(), 0);
        QCOMPARE(found(), QString("Nenhum certificado encontrado."));
        QVERIFY(prompts->shown.isEmpty());
    }

    void longResultReadAsTheGridLooks_data() { addEngineRows(); }

    // A result longer than the grid's blocks: the first rows show at once,
    // the count follows, a line anywhere reads its own block, and however far
    // the grid goes no more than a few blocks are held. Every line in the
    // order of the whole result (equal names by registration number).
    void longResultReadAsTheGridLooks()
    {
        QFETCH(int, engine);
        setUpPage(Dialect(engine));
        const int added = 1000;
        QStringList expected{"111", "222", "333", "444", "666"};
        QSqlDatabase db = conn->database();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                          "VALUES (?, ?, '2014', 1)"));
        QStringList extra;
        for (int i = 0; i < added; ++i) {
            const QString number = QString::number(7000 + (i * 7919) % added);  // not in name order
            q.addBindValue(number);
            q.addBindValue(QStringLiteral("ZULMIRA %1").arg(i % 25, 2, 10, QLatin1Char('0')));
            QVERIFY(q.exec());
            extra << QStringLiteral("ZULMIRA %1 %2").arg(i % 25, 2, 10, QLatin1Char('0')).arg(number);
        }
        QVERIFY(db.commit());
        extra.sort();
        for (const QString &e : extra)
            expected << e.section(' ', 2);

        QSignalSpy counted(page.get(), &SearchPage::rowsCounted);
        click("btPesquisar");
        const int block = page->rows().blockRows();
        QCOMPARE(grid()->rowCount(), block);  // the first block, before the count
        QVERIFY(counted.wait());
        QCOMPARE(counted.first().first().toInt(), added + 5);
        QCOMPARE(grid()->rowCount(), added + 5);
        QCOMPARE(found(), QString("1.005 certificados encontrados."));

        const int column = int(columns.indexOf("NUM_INSCRICAO"));
        QCOMPARE(grid()->index(added + 4, column).data().toString(), expected.last());
        QCOMPARE(registrations(), expected);
        QVERIFY(page->rows().blocksHeld() <= 8);
        QVERIFY2(prompts->shown.isEmpty(), qPrintable(prompts->lastText()));
    }

    void blockThatCannotBeRead_data() { addEngineRows(); }

    // Lines whose block cannot be read stay blank, and the database's
    // message is shown once, after the grid is done.
    void blockThatCannotBeRead()
    {
        QFETCH(int, engine);
        setUpPage(Dialect(engine));
        for (int i = 0; i < 300; ++i)
            insertCandidate(conn->name(), QString::number(9000 + i), "ZULMIRA", "2014");
        searchAndCount();
        exec(conn->name(), "DROP TABLE DOLM_UNIDADES");
        const int column = int(columns.indexOf("NUM_INSCRICAO"));
        QVERIFY(!grid()->index(0, column).data().toString().isEmpty());  // held
        QVERIFY(grid()->index(250, column).data().toString().isEmpty());
        QVERIFY(grid()->index(260, column).data().toString().isEmpty());
        QTRY_COMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QString("error"));
        QVERIFY2(prompts->lastText().contains("dolm_unidades", Qt::CaseInsensitive), qPrintable(prompts->lastText()));
    }

    void typedYearStaysAnInput_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("year");
        for (const Dialect engine : testEngines) {
            const QByteArray tag = driverTag(engine);
            QTest::newRow(tag + ": widened condition") << int(engine) << "2012' OR '1'='1";
            QTest::newRow(tag + ": second statement") << int(engine) << "2012; DELETE FROM ENEM_CERTIFICADO";
            QTest::newRow(tag + ": number then condition") << int(engine) << "2012 OR 1=1";
        }
    }

    // The year is compared as it was typed: no row matches, nothing is deleted.
    void typedYearStaysAnInput()
    {
        QFETCH(int, engine);
        QFETCH(QString, year);
        setUpPage(Dialect(engine));
        Dataset result(conn->name());
        search::prepareSearch(result, choice(-1, year, Registry::All, Ordering::Name));
        QCOMPARE(result.sql(), search::searchStatement(choice(-1, "2012", Registry::All, Ordering::Name), result.dialect()).sql);
        result.open();
        QCOMPARE(result.rowCount(), 0);

        search::prepareSearch(result, choice(-1, "2012", Registry::All, Ordering::Name));
        result.open();
        QCOMPARE(result.rowCount(), 3);
    }

    void rejectedStatement_data() { addEngineRows(); }

    // The database's message in an error box; the result and the grid stay empty.
    void rejectedStatement()
    {
        QFETCH(int, engine);
        setUpPage(Dialect(engine));
        click("btPesquisar");
        QCOMPARE(registrations().size(), 5);
        exec(conn->name(), "DROP TABLE DOLM_UNIDADES");
        click("btPesquisar");
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QString("error"));
        QVERIFY2(prompts->lastText().contains("dolm_unidades", Qt::CaseInsensitive), qPrintable(prompts->lastText()));
        QVERIFY(!page->result().isOpen());
        QCOMPARE(grid()->rowCount(), 0);
        QCOMPARE(found(), QString());
        // Nothing of the earlier search is left to print or export.
        QVERIFY(page->result().sql().isEmpty());
        click("btImprimir");
        QVERIFY(!previewPages().value(0).contains("ANA ALVES"));
    }

    void listing_data()
    {
        QTest::addColumn<bool>("searched");
        QTest::addColumn<SearchChoice>("searchedWith");
        QTest::addColumn<SearchChoice>("atPrint");   // the boxes when "Imprimir" is pressed
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("notPrinted");

        const SearchChoice everything = choice(-1, "<<TODOS>>", Registry::All, Ordering::Name);
        // The header shows the campus whole; the detail lines drop "Campus " (its first seven characters).
        QTest::newRow("every campus")
            << true << everything << everything
            << QStringList{"Unidade: << TODAS AS UNIDADES >>", "Ano: <<TODOS>>", "Ordem: NOME_INTERESSADO",
                           "ANA ALVES", "BRUNO COSTA", "CARLA DIAS", "DANIEL ERNESTO", "FABIO GOMES", "Norte",
                           "Sul", "095.5", "612.0", "Pag: 1"}
            << QStringList{"Campus", "EDUARDO FARIAS"};
        QTest::newRow("choices changed after the search")
            << true << choice(2, "<<TODOS>>", Registry::All, Ordering::Name)
            << choice(1, "2013", Registry::Registered, Ordering::Cpf)
            << QStringList{"Unidade: Campus Norte", "Ano: 2013", "Ordem: CPF", "BRUNO COSTA", "CARLA DIAS"}
            << QStringList{"ANA ALVES", "Campus Sul", "FABIO GOMES"};
        QTest::newRow("before any search")
            << false << everything << choice(2, "2012", Registry::All, Ordering::BookAndSheet)
            << QStringList{"RELATÓRIO DE VELLACOR", "Unidade: Campus Sul", "Ano: 2012", "Ordem: NR_LIVRO, NR_FOLHA"}
            << QStringList{"ALVES", "COSTA", "DIAS"};
        QTest::newRow("search without rows")
            << true << choice(2, "2012", Registry::NotRegistered, Ordering::Name)
            << choice(2, "2012", Registry::NotRegistered, Ordering::Name)
            << QStringList{"Unidade: Campus Sul", "Ano: 2012"} << QStringList{"DIAS", "Pag: 2"};
    }

    void listing()
    {
        QFETCH(bool, searched);
        QFETCH(SearchChoice, searchedWith);
        QFETCH(SearchChoice, atPrint);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, notPrinted);
        setUpPage(Dialect::Sqlite);
        if (searched) {
            choose(searchedWith);
            click("btPesquisar");
        }
        choose(atPrint);
        click("btImprimir");

        QCOMPARE(prompts->texts(), QStringList{"Report"});
        const QStringList pages = previewPages();
        QCOMPARE(pages.size(), 1);
        for (const QString &text : printed)
            QVERIFY2(pages[0].contains(text), qPrintable(QString("lacks \"%1\": %2").arg(text, pages[0])));
        for (const QString &text : notPrinted)
            QVERIFY2(!pages[0].contains(text), qPrintable(QString("shows \"%1\": %2").arg(text, pages[0])));
    }

    // The listing's PDF and export are named after the campus and year
    // chosen, and so is an exported workbook's sheet.
    void listingFileName_data()
    {
        QTest::addColumn<SearchChoice>("chosen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("every campus, every year")
            << choice(-1, "<<TODOS>>", Registry::All, Ordering::Name) << "certificados-todas-as-unidades-todos"
            << "Todas as unidades todos os anos";
        QTest::newRow("one campus, one year")
            << choice(1, "2012", Registry::All, Ordering::Name) << "certificados-campus-norte-2012"
            << "Campus Norte 2012";
    }
    void listingFileName()
    {
        QFETCH(SearchChoice, chosen);
        QFETCH(QString, name);
        QFETCH(QString, title);
        setUpPage(Dialect::Sqlite);
        choose(chosen);
        QCOMPARE(page->listingFileName(), name);
        QCOMPARE(page->listingTitle(), title);
        click("btImprimir");
        QCOMPARE(prompts->previews.value(0).fileName, name + ".pdf");
    }

    // A campus name too long for a sheet tab gives way to the year.
    void listingTitleKeepsTheYear()
    {
        const QString title = search::listingTitle("Campus Avançado de São Gabriel da Cachoeira", "2012");
        QCOMPARE(title, QString("Campus Avançado de São Gab 2012"));
        QCOMPARE(title.size(), 31);
    }

    // The export window is handed the search, read from the engine again:
    // a row saved since the search is in it; nothing is handed open before
    // any search.
    void exportHandsOverTheSearch()
    {
        setUpPage(Dialect::Sqlite);
        QStringList handed;
        bool open = true;
        connect(page.get(), &SearchPage::exportRequested, this, [&](Dataset *result) {
            QCOMPARE(result, &page->result());
            open = result->isOpen();
            handed.clear();
            for (int r = 0; open && r < result->rowCount(); ++r)
                handed << result->valueAt(r, result->fieldIndex("NUM_INSCRICAO")).toString();
        });
        click("btExportar");
        QVERIFY(!open);

        choose(choice(1, "<<TODOS>>", Registry::All, Ordering::Name));
        click("btPesquisar");
        insertCandidate(conn->name(), "777", "ZULMIRA", "2014");
        click("btExportar");
        QVERIFY(open);
        QCOMPARE(handed, (QStringList{"111", "444", "777"}));
        QCOMPARE(registrations(), (QStringList{"111", "444"}));
        QVERIFY(!page->result().isOpen());  // its rows are not kept
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstSearch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_search.moc"
