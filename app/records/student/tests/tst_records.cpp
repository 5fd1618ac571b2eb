// The "Dados do Aluno" tab over a demo database: search, the enabled state of
// its controls, the typed-character filters, saving (also over PostgreSQL,
// with a change from another workstation refused) and the registry text.

#include "databinder.h"
#include "scriptedprompter.h"
#include "controls.h"
#include "studentdesk.h"
#include "studentpage.h"
#include "studentrecords.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;
using student::ControlStates;
using student::RegistryBookData;

// Test data columns carry their values through Qt's meta-type system, which needs these types
// declared before addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ControlStates)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The whole error box of a save with no row in editing, the save's heading followed by the
// dataset's message. controlStates expects this text for any error box its steps raise.
const QString notEditingSaveError =
    QStringLiteral("Não foi possível salvar Dados do Aluno!\nErro:O registro não está em edição.");

// Types the text key by key, as a keyboard does (any character, not only ASCII).
void typeKeys(QWidget *w, const QString &text)
{
    // The character travels as the event's text, with no key code, which is how "Á" or "ç" can be
    // typed without a matching Qt key. The events go straight to the widget, so it needs neither
    // the focus nor a visible window.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The tab over its own demo database.
struct Fixture {
    explicit Fixture(Dialect driver = Dialect::Sqlite) : db(driver), page(db.desk) {}
    // Stands for a restart of the program: a new page and new connections over a database that
    // another fixture created and filled.
    explicit Fixture(const DatabaseSettings &existing) : db(existing), page(db.desk) {}

    template <class T = QLineEdit>
    T *child(const char *name)
    {
        // The namespace is needed because this member has the same name as the shared helper and
        // would hide it.
        return testing::child<T>(&page, name);
    }
    Dataset &rows() { return db.certificates->dataset(); }

    void search(const QString &text)
    {
        // setText does not pass through the key handling, so the name arrives exactly as written
        // here; nameBoxTypesCapitals and search type it key by key instead.
        child("edNomeAluno")->setText(text);
        click("btPesquisarAluno");
    }
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Types into a box as the user does, replacing what it shows; Enter
    // commits a date or number to the row.
    void type(const char *box, const QString &text, bool enter = false)
    {
        QLineEdit *e = child(box);
        // With the old text selected, the first key replaces it. An empty text sends no key and so
        // leaves the box as it was, which is why gradeReadWithEitherSeparator presses Backspace
        // itself.
        e->selectAll();
        typeKeys(e, text);
        if (enter)
            QTest::keyClick(e, Qt::Key_Return);
    }
    // Sorted so that the tests do not depend on the order in which an engine returns the rows. The
    // order is by character code, so expected lists must put "JOSE ARAUJO" before "JOSÉ
    // CONCEIÇÃO": plain E comes before É.
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < rows().rowCount(); ++r)
            out << rows().valueAt(r, rows().fieldIndex("NOME_INTERESSADO")).toString();
        out.sort();
        return out;
    }

    // Comes before the page because members are destroyed in reverse order, and the page refers to
    // this desk until its own end.
    StudentDesk db;
    StudentPage page;
};

// Reads the "engine" column of the current data row, so it works only in a test whose data
// function adds that column. The column holds an int, which is turned back into the Dialect here.
Dialect engine()
{
    QFETCH(int, engine);
    return Dialect(engine);
}


} // namespace

class TstRecords : public QObject {
    Q_OBJECT
    ScriptedPrompter *prompts = nullptr;

private slots:
    // A new prompter for each data row, so that the exact lists of messages compared below hold
    // nothing from an earlier one.
    void init() { prompts = ScriptedPrompter::installNew(); }

    // ------------------------------------------------------------ registry text

    void registryText_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        // Sheet and folder have no column of their own: registryText always passes " 34" and "5 ",
        // so 34 and 5 in the expected texts also show the trimming on either side.
        const QString every = "Livro <NR_LIVRO>, folha <NR_FOLHA>, pasta <NR_PASTA>, no <CAMPUS>, em <DATA_REGISTRO>.";
        QTest::newRow("every placeholder, 1 March 2013")
            << every << " 12 " << QDate(2013, 3, 1) << "Livro 12, folha 34, pasta 5, no Campus Norte, em 1 de março de 2013.";
        QTest::newRow("25 December 2012") << "<DATA_REGISTRO>" << "1" << QDate(2012, 12, 25) << "25 de dezembro de 2012";
        QTest::newRow("placeholder twice") << "<NR_LIVRO>/<NR_PASTA>/<NR_LIVRO>" << "7" << QDate(2013, 1, 1) << "7/5/7";
        // Three near misses that must stay as they are: lower case, a missing closing bracket and
        // a blank before the bracket.
        QTest::newRow("no placeholders, line break and near misses kept")
            << "Registro\r\nsem <nr_livro> <CAMPUS <NR_LIVRO >" << "7" << QDate(2013, 1, 1)
            << "Registro\r\nsem <nr_livro> <CAMPUS <NR_LIVRO >";
        QTest::newRow("empty template") << "" << "7" << QDate(2013, 1, 1) << "";
        // Blanks count as a value, so no message stops them, but they are trimmed to nothing and
        // leave the brackets empty.
        QTest::newRow("book of blanks") << "[<NR_LIVRO>]" << "   " << QDate(2013, 1, 1) << "[]";
        // Each placeholder is replaced throughout before the next one is looked for.
        QTest::newRow("in order") << "<NR_LIVRO>" << "<NR_FOLHA>" << QDate(2013, 1, 1) << "34";
    }

    void registryText()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, book);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        const RegistryBookData data{book, QString(" 34"), QString("5 "), date};
        // The campus goes in wholly in capitals and is expected as "Campus Norte", so the name
        // formatting is covered as well.
        QCOMPARE(student::composeRegistryText(templateText, data, "CAMPUS NORTE"), expected);
    }

    void missingRegistryData_data()
    {
        QTest::addColumn<std::optional<QString>>("book");
        QTest::addColumn<std::optional<QString>>("sheet");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        const std::optional<QString> none, given(QString("1"));
        const QDate day(2013, 3, 1);
        QTest::newRow("nothing") << none << none << none << QDate() << "NÚMERO DE LIVRO NÃO LANÇADO";
        // Sheet, folder and date are all missing here, and only the first of them is named.
        QTest::newRow("book only") << given << none << none << QDate() << "NÚMERO DA FOLHA NÃO LANÇADO";
        QTest::newRow("no folder") << given << given << none << day << "NÚMERO DA PASTA NÃO LANÇADO";
        QTest::newRow("no date") << given << given << given << QDate() << "DATA DE REGISTRO NÃO LANÇADA";
        QTest::newRow("complete, book of blanks") << std::optional<QString>(QString("   ")) << given << given << day << "";
    }

    void missingRegistryData()
    {
        QFETCH(std::optional<QString>, book);
        QFETCH(std::optional<QString>, sheet);
        QFETCH(std::optional<QString>, folder);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        RegistryBookData data{book, sheet, folder, {}};
        // An invalid QDate in the table stands for an empty column. Copying it unconditionally
        // would make an optional that holds an invalid date, which missingRegistryDataMessage
        // accepts as present, and the "no date" row would fail.
        if (date.isValid())
            data.date = date;
        QCOMPARE(student::missingRegistryDataMessage(data), message);
    }

    // ------------------------------------------------------------ search

    void nameBoxTypesCapitals()
    {
        Fixture f;
        // Covers a plain letter, a blank, an apostrophe and an accented letter: "á" has to become
        // "Á", not stay small or lose its accent.
        typeKeys(f.child("edNomeAluno"), "silva d'ávila");
        QCOMPARE(f.child("edNomeAluno")->text(), QString("SILVA D'ÁVILA"));
    }

    void search_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        const QStringList silvas{"ANA SILVA", "JOAO DASILVAS", "SILVANA COSTA"};
        const QStringList joses{"JOSE ARAUJO", QString::fromUtf8("JOSÉ CONCEIÇÃO"), QString::fromUtf8("MARIA JOSÉ D'ÁVILA")};
        // The whole set is repeated for each engine because ignoring accents and letter case must
        // give the same names on all of them. The tag in front tells in the results which engine
        // failed.
        for (const Dialect engine : testEngines) {
            const QByteArray tag = driverTag(engine);
            const int e = int(engine);
            // SILVA is found at the end of ANA SILVA, inside DASILVAS and at the start of SILVANA,
            // with years from 2011 to 2013.
            QTest::newRow(tag + ": start, middle, inside a word, every year") << e << "SILVA" << silvas;
            QTest::newRow(tag + ": blanks around, typed in lower case") << e << "  silva  " << silvas;
            // Accents and letter case aside, as people type names.
            QTest::newRow(tag + ": without the accent") << e << "jose" << joses;
            QTest::newRow(tag + ": with the accent") << e << QString::fromUtf8("josé") << joses;
            QTest::newRow(tag + ": accents inside") << e << "conceicao" << QStringList{QString::fromUtf8("JOSÉ CONCEIÇÃO")};
            // The apostrophe would end a quoted text in SQL, so this row fails if the name is ever
            // pasted into the statement. It also expects both spellings, with and without the
            // accent.
            QTest::newRow(tag + ": apostrophe") << e << "D'AVILA" << QStringList{"MARIA D'AVILA", QString::fromUtf8("MARIA JOSÉ D'ÁVILA")};
        }
    }

    // Only the current campus, any year; the typed text is bound, never
    // written into the statement.
    void search()
    {
        QFETCH(int, engine);
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        // Braces are needed: with parentheses, Fixture f(Dialect(engine)) would be read as the
        // declaration of a function.
        Fixture f{Dialect(engine)};
        f.db.addCandidate("7", QString::fromUtf8("JOSÉ CONCEIÇÃO"), "2012");
        f.db.addCandidate("8", "JOSE ARAUJO", "2013");
        f.db.addCandidate("9", QString::fromUtf8("MARIA JOSÉ D'ÁVILA"), "2012");
        // JOSÉ OUTRO and, below, CARLOS SILVA match by name but belong to campus 2, so either of
        // them in a result means that the campus condition was lost.
        f.db.addCandidate("10", QString::fromUtf8("JOSÉ OUTRO"), "2012", 2);
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.db.addCandidate("2", "SILVANA COSTA", "2013");
        f.db.addCandidate("3", "JOAO DASILVAS", "2011");
        f.db.addCandidate("4", "MARIA D'AVILA", "2012");
        f.db.addCandidate("5", "PEDRO SOUZA", "2012");
        f.db.addCandidate("6", "CARLOS SILVA", "2012", 2);
        f.child("edNomeAluno")->clear();
        typeKeys(f.child("edNomeAluno"), typed);
        // Enter in the name box starts the search, a path that the search helper with its button
        // does not cover.
        QTest::keyClick(f.child("edNomeAluno"), Qt::Key_Return);
        QCOMPARE(f.names(), names);
        // The grid's model has to follow the dataset when a search reopens it; a stale model would
        // still show the earlier count.
        QCOMPARE(f.child<QTableView>("dbgAlunos")->model()->rowCount(), names.size());
        QVERIFY(prompts->shown.isEmpty());
    }

    // A search that finds nobody says so; the grid is left empty.
    void searchFindingNobody_data() { addEngineRows(); }
    void searchFindingNobody()
    {
        Fixture f{engine()};
        f.db.addCandidate("1", "ANA SILVA", "2012");
        // Fills the grid first, so that the empty result at the end proves the second search
        // replaced it. This search finds someone and must add no message.
        f.search("ANA");
        f.search("ZULEICA");
        QCOMPARE(prompts->texts(), QStringList{"NENHUM ALUNO ENCONTRADO"});
        QCOMPARE(prompts->shown.last().kind, QString("notice"));
        QCOMPARE(f.names(), QStringList{});
    }

    void blankSearchLeavesTheGrid()
    {
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        // Blanks alone count as no name. Nothing is searched, so the row found before is still
        // there afterwards.
        f.search("   ");
        QCOMPARE(prompts->texts(), QStringList{"DIGITE UM NOME PARA PESQUISA"});
        QCOMPARE(prompts->shown.last().kind, QString("notice"));
        QCOMPARE(f.names(), QStringList{"ANA SILVA"});
    }

    // ------------------------------------------------------------ enabled state

    void controlStates_data()
    {
        // Each row lists the steps to play and what they must leave: the page's states and whether
        // the dataset is in editing. The two are separate because a search ends the editing
        // without touching the buttons.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<ControlStates>("states");
        QTest::addColumn<bool>("editing");
        // The values are in the order data group, "Editar", "&Gravar", "Atualiza Texto".
        const ControlStates opened{false, true, true, false}, editing{true, false, true, true},
            saved{true, true, false, false};
        QTest::newRow("opened") << QStringList{} << opened << false;
        // Without a current row "Editar" has nothing to edit, so the states stay as they were at
        // the opening.
        QTest::newRow("Editar before any search") << QStringList{"edit"} << opened << false;
        QTest::newRow("Editar on an empty result") << QStringList{"search ZULEICA", "edit"} << opened << false;
        QTest::newRow("Editar") << QStringList{"search SILVA", "edit"} << editing << true;
        // The search reopens the dataset and drops the editing, yet the group and the buttons stay
        // as "Editar" left them. Saving or composing from here therefore has to deal with a row
        // that is not in editing.
        QTest::newRow("search after Editar") << QStringList{"search SILVA", "edit", "search SILVA"} << editing << false;
        QTest::newRow("save") << QStringList{"search SILVA", "edit", "type", "save"} << saved << false;
        QTest::newRow("search after a save") << QStringList{"search SILVA", "edit", "save", "search SILVA"} << saved << false;
        QTest::newRow("Editar after a save") << QStringList{"search SILVA", "edit", "save", "edit"} << editing << true;
        // "&Gravar" is enabled from the start, so this click does reach the save; its error box
        // leaves the states unchanged.
        QTest::newRow("save refused, nothing edited") << QStringList{"search SILVA", "save"} << opened << false;
        QTest::newRow("save refused after Editar and a search")
            << QStringList{"search SILVA", "edit", "search SILVA", "save"} << editing << false;
        // The data group is still disabled, and a disabled box ignores the keys sent to it, so the
        // row does not enter editing.
        QTest::newRow("typing into Dados while closed") << QStringList{"search SILVA", "type"} << opened << false;
    }

    // Buttons are pressed with the mouse, so a disabled one does nothing.
    void controlStates()
    {
        QFETCH(QStringList, steps);
        QFETCH(ControlStates, states);
        QFETCH(bool, editing);
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        for (const QString &step : steps) {
            // The name to search follows the seven characters of "search ", hence mid(7). A step
            // spelt otherwise than these four matches no branch and is passed over silently.
            if (step.startsWith("search "))
                f.search(step.mid(7));
            else if (step == "edit")
                f.click("BTEditar");
            else if (step == "save")
                f.click("sbGravarAluno");
            else if (step == "type")
                f.type("DBENomePai", "JOSE");
        }
        QCOMPARE(f.page.controlStates(), states);
        QCOMPARE(f.child<QWidget>("gbDadosAlunos")->isEnabled(), states.dataGroup);
        QCOMPARE(f.child<QPushButton>("BTEditar")->isEnabled(), states.edit);
        QCOMPARE(f.child<QPushButton>("sbGravarAluno")->isEnabled(), states.save);
        QCOMPARE(f.child<QPushButton>("BtnAtualizaTextoRegistro")->isEnabled(), states.composeText);
        QCOMPARE(f.rows().isEditing(), editing);
        // Notices and the information after a save are expected in some rows and are not checked;
        // an error box may only be the one about a row not in editing.
        for (const ScriptedPrompter::Shown &s : prompts->shown)
            if (s.kind == "error")
                QCOMPARE(s.text, notEditingSaveError);
    }

    void editarAgainKeepsTypedValues()
    {
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        f.click("BTEditar");
        f.type("DBENomePai", "JOSE");
        // Called directly because the button is disabled after the first press and a click would
        // do nothing. Entering editing a second time must not reload the row over the typed name.
        f.page.BTEditarClick();
        QCOMPARE(f.rows().value("NOME_PAI").toString(), QString("JOSE"));
        QCOMPARE(f.child("DBENomePai")->text(), QString("JOSE"));
        QVERIFY(f.rows().isEditing());
    }

    // With no row, typing into an always-enabled "Notas" box edits nothing and
    // creates no row either.
    void typingWithoutARowCreatesNone()
    {
        Fixture f;
        f.search("ZULEICA");
        f.type("DBENota1", "450");
        // Typing into a "Notas" box normally starts the editing by itself, so the empty dataset
        // has to refuse it, and the box must not keep characters that belong to no row.
        QVERIFY(!f.rows().isEditing());
        QCOMPARE(f.rows().rowCount(), 0);
        QCOMPARE(f.child("DBENota1")->text(), QString());
    }

    // ------------------------------------------------------------ typed characters

    void cpfBoxTakesDigitsOnly_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed") << false;
        QTest::newRow("pasted") << true;
    }

    void cpfBoxTakesDigitsOnly()
    {
        QFETCH(bool, pasted);
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        f.click("BTEditar");
        QLineEdit *cpf = f.child("DBECPF");
        // Pasted text arrives in one piece and not as key presses, so the filter on typed
        // characters never sees it. Both ways must end in the same eleven digits.
        if (pasted) {
            QApplication::clipboard()->setText("123.456.789-01");
            cpf->paste();
        } else {
            typeKeys(cpf, "123.456.789-01 a");
        }
        QCOMPARE(cpf->text(), QString("12345678901"));
        // The row already holds the digits, with neither Enter nor a change of focus.
        QCOMPARE(f.rows().value("CPF").toString(), QString("12345678901"));
    }

    // A CPF stored with punctuation is shown as it is stored.
    void storedCpfShownAsStored()
    {
        Fixture f;
        f.db.addCertificate({{"NUM_INSCRICAO", "1"}, {"NOME_INTERESSADO", "ANA"}, {"ANO", "2012"},
                             {"CODUNIDADE", 1}, {"CPF", "123.456.789-01"}});
        f.search("ANA");
        // The digits-only rule is for what the user enters. Applied to loaded text as well, it
        // would show a value different from the stored one before anyone had edited it.
        QCOMPARE(f.child("DBECPF")->text(), QString("123.456.789-01"));
    }

    void boxesRefuseCharacters_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grade") << "DBENota1" << "4a5,5 x" << "45,5";
        // Characters are judged one at a time, so "+-1" can be typed although it is no number; the
        // check of the whole text refuses it later, as textThatIsNoGradeRefused shows.
        QTest::newRow("grade signs") << "DBENota5" << "+-1" << "+-1";
        QTest::newRow("grade with a point") << "DBENota2" << "620.5" << "620.5";
        QTest::newRow("year") << "DBEAno3" << "20l2" << "202";
        // The year box drops the point and keeps the digits around it, so "20.12" closes up to
        // 2012, whereas a grade box keeps the point.
        QTest::newRow("year without a point") << "DBEAno3" << "20.12" << "2012";
        QTest::newRow("state, column width") << "DBEEstadoNasc" << "ZVX" << "ZV";
        // The list box can be typed into as well. "Masculinos" has ten characters and the tenth is
        // refused.
        QTest::newRow("sex, column width") << "DBCBSexo" << "Masculinos" << "Masculino";
    }

    void boxesRefuseCharacters()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        f.click("BTEditar");
        QWidget *w = f.child<QWidget>(qPrintable(box));
        // A combo box receives its typing in the line edit inside it, so the keys must be sent
        // there and not to the combo itself.
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            typeKeys(combo->lineEdit(), typed);
            QCOMPARE(combo->currentText(), shown);
        } else {
            typeKeys(w, typed);
            QCOMPARE(qobject_cast<QLineEdit *>(w)->text(), shown);
        }
    }

    // ------------------------------------------------------------ typed grades

    // A grade is read as the results file reads it: either decimal
    // separator gives the same number, an emptied box no grade.
    void gradeReadWithEitherSeparator_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("point") << "620.5" << QVariant(620.5);
        QTest::newRow("comma") << "620,5" << QVariant(620.5);
        QTest::newRow("point, two decimals") << "0.25" << QVariant(0.25);
        QTest::newRow("whole") << "700" << QVariant(700.0);
        QTest::newRow("top of the scale") << "1000" << QVariant(1000.0);
        QTest::newRow("zero") << "0" << QVariant(0.0);
        // An emptied box must clear the stored 500 and not leave it or write a zero.
        QTest::newRow("emptied") << "" << QVariant();
    }

    void gradeReadWithEitherSeparator()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        Fixture f;
        // The row starts with a grade of 500, so each case has an earlier value to replace and a
        // save that wrote nothing would be noticed.
        f.db.addCertificate({{"NUM_INSCRICAO", "1"}, {"NOME_INTERESSADO", "ANA SILVA"}, {"ANO", "2012"},
                             {"CODUNIDADE", 1}, {"NOTA_1", 500.0}});
        f.search("ANA");
        f.click("BTEditar");
        QLineEdit *grade = f.child("DBENota1");
        grade->selectAll();
        QTest::keyClick(grade, Qt::Key_Backspace);  // as the user empties the box
        // No Enter follows: the grade is still only in its box when "&Gravar" is clicked, and the
        // save has to pick it up from there.
        typeKeys(grade, typed);
        f.click("sbGravarAluno");
        QCOMPARE(prompts->texts(), QStringList{"Gravação dos dados do aluno bem sucedida!"});
        const QVariant saved = f.db.stored("1", "2012", "NOTA_1");
        // Compared before the numbers because a null value converts to 0 and would pass for a
        // typed "0".
        QCOMPARE(saved.isNull(), stored.isNull());
        if (!stored.isNull())
            QCOMPARE(saved.toDouble(), stored.toDouble());
    }

    // A text that is not a grade is refused, naming the box, when the box
    // is left and again at the save; nothing of the row is written.
    void textThatIsNoGradeRefused_data()
    {
        // The first six texts cannot be read as a number; the last three can, but lie outside 0 to
        // 1000. Each group has its own wording in the message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fault");
        const QString notANumber = "não é um número";
        const QString offTheScale = "não está entre 0 e 1000";
        QTest::newRow("two commas") << "6,2,5" << notANumber;
        QTest::newRow("two points") << "620.5.1" << notANumber;
        QTest::newRow("point and comma") << "1.2,3" << notANumber;
        QTest::newRow("two signs") << "+-1" << notANumber;
        QTest::newRow("sign alone") << "-" << notANumber;
        QTest::newRow("separator last") << "620," << notANumber;
        QTest::newRow("point dropped") << "6205" << offTheScale;
        QTest::newRow("negative") << "-1" << offTheScale;
        // Together with the accepted "1000" in gradeReadWithEitherSeparator this fixes the upper
        // limit, which itself belongs to the scale.
        QTest::newRow("just over") << "1000,1" << offTheScale;
    }

    void textThatIsNoGradeRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fault);
        Fixture f;
        f.db.addCertificate({{"NUM_INSCRICAO", "1"}, {"NOME_INTERESSADO", "ANA SILVA"}, {"ANO", "2012"},
                             {"CODUNIDADE", 1}, {"NOTA_2", 500.0}});
        f.search("ANA");
        f.click("BTEditar");
        // A valid change beside the refused grade, so that the last check can show that the save
        // did not write part of the row.
        f.type("DBENomePai", "JOSE");
        // Enter commits the box, which makes the first refusal appear here and not only at the
        // save.
        f.type("DBENota2", typed, true);
        // The area's caption is cut at its opening bracket, so the subjects do not appear. The
        // typed text is quoted exactly as the user left it.
        const QString refused = QStringLiteral("A nota digitada em Ciências Humanas e suas Tecnologias (área 2), '%1', "
                                               "%2.\nDigite a nota com vírgula ou ponto decimal, como 620,5.")
                                    .arg(typed, fault);
        QCOMPARE(prompts->texts(), QStringList{refused});
        QCOMPARE(prompts->shown.last().kind, QString("error"));
        QCOMPARE(f.child("DBENota2")->text(), typed);  // left to be corrected

        f.click("sbGravarAluno");
        // The save reads the box again and puts its own heading before the same refusal, so the
        // two messages must stay word for word alike.
        QCOMPARE(prompts->lastText(), "Não foi possível salvar Dados do Aluno!\nErro:" + refused);
        QVERIFY(f.rows().isEditing());
        // Read through the other connection, which sees what is in the database and not what this
        // page still holds in its row.
        QCOMPARE(f.db.stored("1", "2012", "NOTA_2").toDouble(), 500.0);
        QVERIFY(f.db.stored("1", "2012", "NOME_PAI").isNull());
    }

    // ------------------------------------------------------------ saving

    void gradeSavedWithoutEditar_data() { addEngineRows(); }

    void gradeSavedWithoutEditar()
    {
        Fixture f(engine());
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        // The "Notas" boxes are outside the data group and work from the start; typing into one
        // puts the row into editing without "Editar".
        f.type("DBENota1", "455,5");
        f.type("DBEAno1", "2011");
        QVERIFY(f.rows().isEditing());
        f.click("sbGravarAluno");
        QCOMPARE(prompts->texts(), QStringList{"Gravação dos dados do aluno bem sucedida!"});
        QCOMPARE(f.db.stored("1", "2012", "NOTA_1").toDouble(), 455.5);
        QCOMPARE(f.db.stored("1", "2012", "ANO_1").toInt(), 2011);
        // A save changes the buttons but not the data group, which was never enabled here and so
        // stays disabled, unlike after "Editar".
        QCOMPARE(f.page.controlStates(), (ControlStates{false, true, false, false}));
    }

    void saveNarrowsGridToSavedRow_data() { addEngineRows(); }

    void saveNarrowsGridToSavedRow()
    {
        Fixture f(engine());
        // The first two rows share number and name and differ in the year alone. A save or a
        // narrowing that went by number only would touch or show both.
        f.db.addCandidate("100", "ANA SILVA", "2012");
        f.db.addCandidate("100", "ANA SILVA", "2013");
        f.db.addCandidate("200", "BRUNO SILVA", "2013");
        f.search("SILVA");
        QCOMPARE(f.rows().rowCount(), 3);
        // The row is looked for by year and number because the order of the result is not assumed.
        // Selecting it in the grid makes it the dataset's current row, which "Editar" then takes.
        for (int r = 0; r < f.rows().rowCount(); ++r)
            if (f.rows().valueAt(r, f.rows().fieldIndex("ANO")) == "2013"
                && f.rows().valueAt(r, f.rows().fieldIndex("NUM_INSCRICAO")) == "100")
                f.child<QTableView>("dbgAlunos")->selectRow(r);
        f.click("BTEditar");
        f.type("DBECPF", "12345678901");
        f.type("DBEDtNasc", "07/03/1995");  // still in its box: the save writes it
        f.child<QComboBox>("DBCBSexo")->setCurrentIndex(1);  // "Feminino" picked from the list
        f.click("sbGravarAluno");

        QCOMPARE(prompts->texts(), QStringList{"Gravação dos dados do aluno bem sucedida!"});
        QCOMPARE(prompts->shown.last().kind, QString("information"));
        // Three rows were shown before; the year and number below prove that the one left is the
        // saved row and not its namesake of 2012.
        QCOMPARE(f.rows().rowCount(), 1);
        QCOMPARE(f.rows().value("ANO").toString(), QString("2013"));
        QCOMPARE(f.rows().value("NUM_INSCRICAO").toString(), QString("100"));
        QCOMPARE(f.db.stored("100", "2013", "CPF").toString(), QString("12345678901"));
        // Taken as a date and time first and then cut to the date, so it makes no difference which
        // of the two an engine returns for the column.
        QCOMPARE(f.db.stored("100", "2013", "DT_NASC").toDateTime().date(), QDate(1995, 3, 7));
        // Trimmed so that blanks added by a column of fixed width do not count as a difference.
        QCOMPARE(f.db.stored("100", "2013", "SEXO").toString().trimmed(), QString("Feminino"));
        // The 2012 row with the same number must not have received the CPF.
        QVERIFY(f.db.stored("100", "2012", "CPF").isNull());
        QCOMPARE(f.child("DBECPF")->text(), QString("12345678901"));

        f.click("BTEditar");  // edits the saved row again
        QVERIFY(f.rows().isEditing());
    }

    void refusedSaveKeepsTypedValues_data() { addEngineRows(); }

    // Another workstation changed the row after it was read: the post is
    // refused and the typed values stay, still being edited, to save again.
    void refusedSaveKeepsTypedValues()
    {
        Fixture f(engine());
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        f.click("BTEditar");
        f.type("DBENomePai", "JOSE");
        // The other workstation changes the mother's name, a column not touched here. The post is
        // still refused, so a conflict is any change to the row since it was read and not only one
        // in the same column.
        exec(f.db.other.name(), "UPDATE ENEM_CERTIFICADO SET NOME_MAE = ? WHERE NUM_INSCRICAO = ?", {"RITA", "1"});
        f.click("sbGravarAluno");

        QCOMPARE(prompts->texts(),
                 QStringList{QStringLiteral("Não foi possível salvar Dados do Aluno!\nErro:O registro foi alterado ou "
                                            "excluído em outra estação depois de lido; pesquise-o novamente e refaça "
                                            "a alteração.")});
        QCOMPARE(prompts->shown.last().kind, QString("error"));
        QVERIFY(f.rows().isEditing());
        QCOMPARE(f.child("DBENomePai")->text(), QString("JOSE"));
        // A failed save leaves the buttons as "Editar" set them, so "&Gravar" can be pressed again
        // and the data group stays open.
        QCOMPARE(f.page.controlStates(), (ControlStates{true, false, true, true}));
        QVERIFY(f.db.stored("1", "2012", "NOME_PAI").isNull());
    }

    void unreadableDateRefused_data() { addEngineRows(); }

    void unreadableDateRefused()
    {
        Fixture f(engine());
        f.db.addCandidate("1", "ANA SILVA", "2012");
        f.search("ANA");
        f.click("BTEditar");
        // February has no 31st. The date is typed without Enter, so the save is the first to read
        // it, and a single message is expected for it.
        f.type("DBEDtNasc", "31/02/1995");
        f.click("sbGravarAluno");
        QCOMPARE(prompts->shown.size(), 1);
        QVERIFY2(prompts->lastText().startsWith("Não foi possível salvar Dados do Aluno!\nErro:'31/02/1995'"),
                 qPrintable(prompts->lastText()));
        // The row stays in editing so that the date can be corrected, and the database still holds
        // none.
        QVERIFY(f.rows().isEditing());
        QVERIFY(f.db.stored("1", "2012", "DT_NASC").isNull());
    }

    // Leaving the box with a date that cannot be read shows the data layer's
    // message and puts the focus back.
    void unreadableDateKeepsFocus()
    {
        Fixture f;
        f.db.addCandidate("1", "ANA SILVA", "2012");
        // Focus moves only within an active window, so this test has to show the page and wait for
        // it, which the others can do without.
        f.page.show();
        f.page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        f.search("ANA");
        f.click("BTEditar");
        QLineEdit *date = f.child("DBEDtNasc");
        date->setFocus();
        // The day comes first, so 13 stands where the month belongs and the date cannot be read.
        typeKeys(date, "7/13/1995");
        f.child("DBECidadeNasc")->setFocus();
        // The focus may come back only after the event loop has run, hence the repeated check. The
        // single message counted next shows that returning to the box does not raise the error
        // again.
        QTRY_COMPARE(QApplication::focusWidget(), date);
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.last().kind, QString("error"));
        QVERIFY(prompts->lastText().contains("'7/13/1995'"));
        QVERIFY(f.rows().isNull("DT_NASC"));
    }

    // ------------------------------------------------------------ registry text on the tab

    void registryTextComposedAndSaved_data() { addEngineRows(); }

    void registryTextComposedAndSaved()
    {
        Fixture f(engine());
        f.db.addCandidate("1", "ANA SILVA", "2012");
        // The template as the institution tab holds it, not yet saved.
        f.db.institution.setValue("REGISTROS", "Livro <NR_LIVRO>, folha <NR_FOLHA>, pasta <NR_PASTA>,\n"
                                               "<CAMPUS>, <DATA_REGISTRO>.");
        f.search("ANA");
        f.click("BTEditar");
        f.type("DBENrLivro", "12");
        f.type("DBENrFolha", "34");
        f.type("DBENrPasta", "5");
        f.type("DBEDataReg", "25/12/2012");
        // The numbers and the date were typed without Enter and saved nowhere, so the text has to
        // be composed from what the boxes hold at this moment.
        f.click("BtnAtualizaTextoRegistro");

        const QString expected = "Livro 12, folha 34, pasta 5,\nCampus Norte, 25 de dezembro de 2012.";
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(f.child<QPlainTextEdit>("DBMRegistros")->toPlainText(), expected);
        // Composing changes only the row in editing; the text reaches the database with the save
        // that follows.
        QVERIFY(f.db.stored("1", "2012", "REGISTROS").isNull());
        f.click("sbGravarAluno");
        QCOMPARE(f.db.stored("1", "2012", "REGISTROS").toString(), expected);
        QCOMPARE(f.db.stored("1", "2012", "DATA_REG").toDateTime().date(), QDate(2012, 12, 25));

        // After a restart a search shows the stored values.
        Fixture restarted(f.db.conn.settings());
        // The first fixture is still alive, and must be: its temporary folder goes when it does.
        // The new page knows nothing but what was stored.
        restarted.search("ANA");
        QCOMPARE(restarted.child<QPlainTextEdit>("DBMRegistros")->toPlainText(), expected);
        QCOMPARE(restarted.child("DBENrFolha")->text(), QString("34"));
        QCOMPARE(restarted.child("DBEDataReg")->text(), QString("25/12/2012"));
    }

    void registryTextRefused_data()
    {
        QTest::addColumn<bool>("sheetStored");
        QTest::addColumn<bool>("searchAgain");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Book, folder and date are stored, so the sheet is the first value missing and the one
        // named.
        QTest::newRow("sheet missing") << false << false << "notice" << "NÚMERO DA FOLHA NÃO LANÇADO";
        // The row is complete, so the check for missing values passes and the refusal comes from
        // writing into a row that the second search took out of editing.
        QTest::newRow("row not being edited") << true << true << "error" << QStringLiteral("O registro não está em edição.");
    }

    void registryTextRefused()
    {
        QFETCH(bool, sheetStored);
        QFETCH(bool, searchAgain);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Fixture f;
        // "anterior" is the text already stored; finding it unchanged at the end, in the row and
        // in the box, shows that a refusal composes nothing.
        QVariantMap row{{"NUM_INSCRICAO", "1"}, {"NOME_INTERESSADO", "ANA"}, {"ANO", "2012"}, {"CODUNIDADE", 1},
                        {"NR_LIVRO", "1"},      {"NR_PASTA", "3"},          {"DATA_REG", QDate(2013, 3, 1)},
                        {"REGISTROS", "anterior"}};
        if (sheetStored)
            row.insert("NR_FOLHA", "2");
        f.db.addCertificate(row);
        f.search("ANA");
        f.click("BTEditar");
        if (searchAgain)
            f.search("ANA");  // the button stays enabled
        f.click("BtnAtualizaTextoRegistro");
        QCOMPARE(prompts->texts(), QStringList{message});
        QCOMPARE(prompts->shown.last().kind, kind);
        QCOMPARE(f.rows().value("REGISTROS").toString(), QString("anterior"));
        QCOMPARE(f.child<QPlainTextEdit>("DBMRegistros")->toPlainText(), QString("anterior"));
    }
};

QTEST_MAIN(TstRecords)
#include "tst_records.moc"
