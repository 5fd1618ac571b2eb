// The student page's "Histórico" and "Dados do Titular" (profile "A"): the
// window lists the current candidate's changes newest first with who, where,
// what, before and after; the holder's data go to a PDF and a JSON.

#include "historywindow.h"
#include "printregister.h"
#include "scriptedprompter.h"
#include "studentdesk.h"
#include "studentpage.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

struct Fixture {
    // The profile is set after the page is built and before it is shown, so the page has to settle
    // its profile buttons no earlier than that. Showing it matters too: isVisible is false for the
    // children of a hidden window.
    explicit Fixture(Dialect driver, const QString &profile = "A") : db(driver), page(db.desk)
    {
        db.desk.setProfile(profile);
        db.desk.setUser(1001);
        page.show();
    }
    template <class T = QPushButton>
    T *child(const char *name)
    {
        // Controls are looked up by object name, so renaming one in the form stops the run here
        // with its name instead of crashing on a null pointer.
        T *w = page.findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    Dataset &rows() { return db.certificates->dataset(); }
    void search(const QString &text)
    {
        child<QLineEdit>("edNomeAluno")->setText(text);
        page.btPesquisarAlunoClick();
    }
    // Edits the current row as the page does and saves it.
    void save(const char *field, const QVariant &value)
    {
        // The row must be in editing before setValue, and a save ends the editing, so this runs
        // for each change. The grid is then narrowed to the saved row, which lets a second save
        // follow without a new search.
        page.BTEditarClick();
        rows().setValue(QLatin1String(field), value);
        page.sbGravarAlunoClick();
    }

    // Declared before the page so that it is destroyed after it; the page holds a reference to
    // this desk.
    StudentDesk db;
    StudentPage page;
};

// Each cell of the row must hold an item, since the pointer is used unchecked.
QStringList rowTexts(const QTableWidget *t, int row)
{
    QStringList out;
    for (int col = 0; col < t->columnCount(); ++col)
        out << t->item(row, col)->text();
    return out;
}

} // namespace

class TstHistoryWindow : public QObject {
    Q_OBJECT
    ScriptedPrompter *prompts = nullptr;
    QTemporaryDir dir;

private slots:
    // QtTest runs this before each test and each data row, so no message or queued answer carries
    // over.
    void init() { prompts = ScriptedPrompter::installNew(); }

    void theButtonsAreForProfileA_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("shown");
        QTest::newRow("A") << "A" << true;
        QTest::newRow("other") << "U" << false;
    }
    void theButtonsAreForProfileA()
    {
        QFETCH(QString, profile);
        QFETCH(bool, shown);
        Fixture f(Dialect::Sqlite, profile);
        QCOMPARE(f.child("btHistorico")->isVisible(), shown);
        QCOMPARE(f.child("btDadosTitular")->isVisible(), shown);
    }

    // Saves of the page, a print and its cancellation, newest first; the same
    // number in another campus and another candidate stay out.
    void theWindowListsTheCandidatesChanges_data() { addEngineRows(); }
    void theWindowListsTheCandidatesChanges()
    {
        QFETCH(int, engine);
        Fixture f{Dialect(engine)};
        f.db.addCertificate({{"NUM_INSCRICAO", "77"}, {"NOME_INTERESSADO", "ANA SOUZA"}, {"ANO", "2012"},
                             {"CODUNIDADE", 1}, {"NOTA_1", 500.0}, {"CPF", "12345678901"}});
        // Same number, name and year as the first row, so the campus alone tells them apart.
        f.db.addCandidate("77", "ANA SOUZA", "2012", 2);
        f.db.addCandidate("78", "BRUNO SOUZA", "2012");
        f.search("ANA");
        f.save("NOTA_1", 612.5);
        f.save("NOME_PAI", "JOSE SOUZA");
        const verification::PrintRegister reg(f.db.conn.name());
        verification::PrintEntry print;
        print.code = "ABCDEFGHJKMNPQR7";
        print.registration = "77";
        print.year = "2012";
        print.campus = 1;
        print.document = verification::documents::Certificate;
        reg.record({print}, 1001, "OUTRA-ESTACAO");
        reg.cancel(print.code, "Folha rasgada");

        // The window is never shown: its table is already filled when the constructor returns.
        HistoryWindow window(f.db.conn.name(), "77", "2012", 1, "ANA SOUZA");
        const auto *t = window.findChild<QTableWidget *>("twHistorico");
        QVERIFY(t->rowCount() > 4);
        QCOMPARE(t->item(0, 3)->text(), QString("Emissão cancelada (emissão): CANCELADO_EM"));
        // One change takes one row per column, so the cancellation fills rows 0 and 1. mid(3)
        // keeps what, before and after; before is empty because there was no reason yet.
        QCOMPARE(rowTexts(t, 1).mid(3), QStringList({"Emissão cancelada (emissão): MOTIVO_CANCELAMENTO", "", "Folha rasgada"}));
        int nameRow = -1, gradeRow = -1;
        for (int row = 0; row < t->rowCount(); ++row) {
            const QString what = t->item(row, 3)->text();
            if (what == "Alteração (candidato): NOME_PAI")
                nameRow = row;
            if (what == "Alteração (candidato): NOTA_1")
                gradeRow = row;
            QVERIFY2(!rowTexts(t, row).join('|').contains("BRUNO"), qPrintable(rowTexts(t, row).join('|')));
        }
        // The father's name was saved after the grade, so newest first puts it at the smaller
        // index. The comparison also proves that the grade row was found.
        QVERIFY(nameRow >= 0 && gradeRow > nameRow);
        // mid(1) leaves out the time, which differs in each run. The grade set as 612.5 is listed
        // with a decimal comma.
        QCOMPARE(rowTexts(t, gradeRow).mid(1), QStringList({"1001", QSysInfo::machineHostName(),
                                                            "Alteração (candidato): NOTA_1", "500", "612,5"}));
        QList<int> inserted;
        for (int row = 0; row < t->rowCount(); ++row)
            if (t->item(row, 3)->text() == "Inclusão (candidato): NUM_INSCRICAO")
                inserted << row;
        QCOMPARE(inserted.size(), 1);  // the campus 2 row is not this candidate's
        QVERIFY(inserted.first() > gradeRow);
        // The row came in through the other connection, but from this same machine, and the column
        // shows the host name.
        QCOMPARE(t->item(inserted.first(), 2)->text(), QSysInfo::machineHostName());
    }

    // The button opens the window for the current row.
    void theButtonOpensTheWindow()
    {
        Fixture f(Dialect::Sqlite);
        f.db.addCandidate("77", "ANA SOUZA", "2012");
        f.search("ANA");
        QString shown;
        // btHistoricoClick does not return while the modal window is open, so the check is queued
        // beforehand and runs inside the window's own event loop. Accepting the window lets the
        // click return.
        QTimer::singleShot(0, this, [&] {
            if (auto *w = qobject_cast<HistoryWindow *>(QApplication::activeModalWidget())) {
                shown = w->findChild<QLabel *>("lbCandidato")->text();
                w->accept();
            }
        });
        f.page.btHistoricoClick();
        QCOMPARE(shown, QString("ANA SOUZA — inscrição 77 — 2012"));
    }

    void dadosDoTitularWritesThePdfAndTheJson()
    {
        Fixture f(Dialect::Sqlite);
        f.db.addCertificate({{"NUM_INSCRICAO", "77"}, {"NOME_INTERESSADO", "ANA SOUZA"}, {"ANO", "2012"},
                             {"CODUNIDADE", 1}, {"CPF", "12345678901"}});
        f.db.addCandidate("78", "BRUNO SOUZA", "2012");
        // BRUNO was added without a CPF, so the request ends in a message before any file is asked
        // for.
        f.search("BRUNO");
        f.page.btDadosTitularClick();
        QCOMPARE(prompts->lastText(), QString("O ALUNO NÃO TEM CPF GRAVADO (11 ALGARISMOS)"));

        f.search("ANA");
        const QString pdf = dir.filePath("ana.pdf");
        f.page.btDadosTitularClick();  // the dialog cancelled: nothing written
        QVERIFY(!QFile::exists(pdf));
        // A queued path is what the file dialog answers; with the queue empty, as in the call
        // above, it counts as cancelled.
        prompts->fileAnswers.enqueue(pdf);
        f.page.btDadosTitularClick();
        QCOMPARE(prompts->shown.last().kind, QString("information"));
        // The last prompt is the closing information, so the file dialog is the one before it. Its
        // suggested name is built from the CPF.
        QCOMPARE(prompts->shown[prompts->shown.size() - 2].suggestedName, QString("titular-12345678901.pdf"));
        QVERIFY(QFile(pdf).size() > 0);
        // Only the PDF's path was given; the JSON takes the same base name in the same folder.
        QFile json(dir.filePath("ana.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(json.readAll()).object().value("cpf").toString(), QString("12345678901"));
    }
};

QTEST_MAIN(TstHistoryWindow)
#include "tst_historywindow.moc"
