// The certificate dataset over a real SQLite file and the test PostgreSQL
// server: the campus condition, filters that start again from the base
// statement with bound values, the composed texts as they come back from
// each engine, print values taken at open, and posting table columns only.

#include "certificatedataset.h"
#include "connection.h"
#include "testdb.h"
#include "testdesk.h"
#include "testrows.h"

#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

class TstCertificates : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<TestDesk> fixture;


    static QStringList column(Dataset &ds, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(field)).toString();
        out.sort();
        return out;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        fixture.reset();
        fixture = std::make_unique<TestDesk>(freshDatabase(driver(), dir, true));
    }

    void cleanup()
    {
        fixture.reset();
    }

    void baseStatementEndsWithMarkerLine()
    {
        CertificateDataset certs(fixture->desk);
        certs.takeBaseStatement();
        QVERIFY(certs.baseStatement().split('\n').contains(CertificateDataset::filterMarker()));
        QVERIFY(certs.baseStatement().contains("WHERE CODUNIDADE = :CODUNIDADE"));
    }

    void fieldsAreTableColumnsThenComposed()
    {
        CertificateDataset certs(fixture->desk);
        certs.AbrirCertificado();
        const TableDef *table = schema::table("ENEM_CERTIFICADO");
        QStringList expected;
        for (const ColumnDef &c : table->columns)
            expected << c.name;
        expected << composedColumnNames();
        QStringList names;
        for (const Field &f : certs.dataset().fields())
            names << f.name;
        QCOMPARE(names, expected);
        for (const Field &f : certs.dataset().fields())
            QCOMPARE(f.calculated, composedColumnNames().contains(f.name));
    }

    // The row's values as each engine returns them feed the texts: dates,
    // grades at the pass marks, blanks kept in the stored values.
    void composedFromStoredRow()
    {
        fixture->addCertificate({{"NUM_INSCRICAO", "111"},
                        {"NOME_INTERESSADO", "MARIA DAS DORES"},
                        {"CPF", "12345678901"},
                        {"DOCUMENTO", " 1234567 "},
                        {"ORGAOEMISSOR", "SSP/ZV"},
                        {"CIDADENASC", "Zelvaria"},
                        {"ESTADONASC", "ZV"},
                        {"SEXO", "masculino"},
                        {"DT_NASC", "07/03/1995"},
                        {"DT_CONCLUSAO_ENS_MEDIO", "01/03/2012"},
                        {"NOTA_1", 400.0},
                        {"NOTA_2", 399.9},
                        {"NOTA_5", 450.0},
                        {"ANO", "2012"},
                        {"CODUNIDADE", 1}});
        CertificateDataset certs(fixture->desk);
        certs.printValues.year = "2012";
        certs.printValues.copy = " 3 ";
        certs.printValues.folder = "12";
        certs.AbrirCertificado();
        Dataset &ds = certs.dataset();
        QCOMPARE(ds.rowCount(), 1);

        QCOMPARE(ds.value("TEXTO").toString(),
                 QString::fromUtf8("O Reitor do Instituto Federal de Zelvaria - Campus Norte, certifica que MARIA DAS "
                                   "DORES, CPF 123.456.789-01, RG 1234567 SSP/ZV, natural de Zelvaria/ZV, nascido(a) em "
                                   "07/03/1995, concluiu o Ensino Médio, mediante resultado obtido no Exame Nacional do "
                                   "Ensino Médio (ENEM) realizado em 2012."));
        QVERIFY(ds.value("VERSO_LIVRO_REGISTRO").toString().contains(QString::fromUtf8("em 01 de março de 2012 fazendo")));
        QCOMPARE(ds.value("DATA_").toString(), QString::fromUtf8("Zelvaria, 20 de março de 2011"));
        QCOMPARE(ds.value("VIA").toString(), QString::fromUtf8("3ª via"));
        QCOMPARE(ds.value("TIPO_REITOR_").toString(), QStringLiteral("Reitor"));
        QCOMPARE(ds.value("NOME_REITOR_").toString(), QString::fromUtf8("Sérgio Almeida Rocha"));
        QCOMPARE(ds.value("SEXO_").toString(), QStringLiteral("M"));
        QCOMPARE(ds.value("RESULTADO_1").toString(), QStringLiteral("Aprovado(a)"));
        QCOMPARE(ds.value("RESULTADO_2").toString(), QStringLiteral("Reprovado(a)"));
        QCOMPARE(ds.value("RESULTADO_3").toString(), QStringLiteral("Reprovado(a)"));
        QCOMPARE(ds.value("RESULTADO_5").toString(), QStringLiteral("Reprovado(a)"));
        QVERIFY(ds.value("REGISTRO_NOME_SERVIDOR_").isNull());
    }

    // The composed texts hold the print values and records of the last open;
    // the campus record is read as it stands, unsaved edits included.
    void printValuesTakenAtOpen()
    {
        fixture->addCandidate("111", "ANA");
        CertificateDataset certs(fixture->desk);
        certs.AbrirCertificado();
        certs.printValues.date = "1 de abril de 2014";
        certs.printValues.rector = RectorChoice::ActingRector;
        QCOMPARE(certs.dataset().value("DATA_").toString(), QString::fromUtf8("Zelvaria, 20 de março de 2011"));

        fixture->campus.edit();
        fixture->campus.setValue("CIDADE", "Nova Cidade");
        certs.dataset().close();
        certs.AbrirCertificado();
        QCOMPARE(certs.dataset().value("DATA_").toString(), QStringLiteral("Nova Cidade, 1 de abril de 2014"));
        QCOMPARE(certs.dataset().value("TIPO_REITOR_").toString(), QString::fromUtf8("Reitora em Exercício"));
        QCOMPARE(certs.dataset().value("NOME_REITOR_").toString(), QStringLiteral("Beatriz Nunes Calado"));
        fixture->campus.cancel();
    }

    void campusConditionAndFilters()
    {
        fixture->addCandidate("100", "ANA D'ÁVILA");
        fixture->addCandidate("200", "BRUNO", "2013");
        fixture->addCandidate("300", "CARLA", "2012", 2);
        CertificateDataset certs(fixture->desk);
        certs.takeBaseStatement();

        certs.applyFilter({});
        certs.AbrirCertificado();
        QCOMPARE(column(certs.dataset(), "NUM_INSCRICAO"), QStringList({"100", "200"}));

        // A value with a quote is bound, never spliced into the statement.
        certs.dataset().close();
        certs.applyFilter({CertificateDataset::nameContains("D'Á", certs.dataset().dialect())});
        QVERIFY(!certs.dataset().sql().contains("D'"));
        certs.AbrirCertificado();
        QCOMPARE(column(certs.dataset(), "NUM_INSCRICAO"), QStringList({"100"}));

        // A second filter replaces the first instead of adding to it.
        certs.dataset().close();
        certs.applyFilter({CertificateDataset::yearIs("2013")});
        certs.AbrirCertificado();
        QCOMPARE(column(certs.dataset(), "NUM_INSCRICAO"), QStringList({"200"}));

        // Another campus's row stays hidden; a filter matching nothing opens empty.
        certs.dataset().close();
        certs.applyFilter({CertificateDataset::registrationIs("300"), CertificateDataset::yearIs("2012")});
        certs.AbrirCertificado();
        QVERIFY(certs.dataset().isOpen());
        QCOMPARE(certs.dataset().rowCount(), 0);

        // A campus change applies at the next open, with the filter kept.
        certs.dataset().close();
        fixture->desk.setCampusCode(2);
        certs.AbrirCertificado();
        QCOMPARE(column(certs.dataset(), "NUM_INSCRICAO"), QStringList({"300"}));
    }

    void registrationListInChunks_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("oneList");  // the engine's own form: one bound JSON list
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one chunk") << 3 << false;
        QTest::newRow("several chunks") << 2 * CertificateDataset::registrationChunk + 7 << false;
        QTest::newRow("one list, none") << 0 << true;
        QTest::newRow("one list") << 2 * CertificateDataset::registrationChunk + 7 << true;
        QTest::newRow("one list beyond the chunked limit") << CertificateDataset::maxBoundRegistrations + 10 << true;
    }

    void registrationListInChunks()
    {
        QFETCH(int, listed);
        QFETCH(bool, oneList);
        for (const char *n : {"5", "10", "1200", "99999", "7\"8"})
            fixture->addCandidate(n, "X");
        fixture->addCandidate("10", "OTHER YEAR", "2013");
        // The list names stored numbers at its start, middle and end, among numbers that match nothing.
        QStringList numbers;
        for (int i = 0; i < listed; ++i)
            numbers << QString::number(100000 + i);
        if (listed > 0) {
            numbers[0] = "5";
            numbers[listed / 2] = "10";
            numbers[listed - 1] = "1200";
            numbers << "7\"8";  // quotes survive the list's own syntax
        }
        CertificateDataset certs(fixture->desk);
        const auto dialect = oneList ? std::optional<Dialect>(certs.dataset().dialect()) : std::nullopt;
        certs.applyFilter({CertificateDataset::yearIs("2012"), CertificateDataset::registrationAmong(numbers, dialect)});
        certs.AbrirCertificado();
        QStringList expected;
        if (listed > 0)
            expected = QStringList({"10", "1200", "5", "7\"8"});
        QCOMPARE(column(certs.dataset(), "NUM_INSCRICAO"), expected);
    }

    void tooManyRegistrationsRefused()
    {
        QStringList numbers;
        for (int i = 0; i <= CertificateDataset::maxBoundRegistrations; ++i)
            numbers << QString::number(i);
        QVERIFY_THROWS_EXCEPTION(DbError, CertificateDataset::registrationAmong(numbers));
    }

    // Posting writes the table's own columns; composed ones are read-only and
    // follow the posted values at once.
    void postWritesTableColumnsOnly()
    {
        fixture->addCandidate("100", "ANA");
        CertificateDataset certs(fixture->desk);
        certs.AbrirCertificado();
        Dataset &ds = certs.dataset();
        ds.edit();
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue("TEXTO", "x"));
        ds.setValue("NOME_INTERESSADO", "ANA MARIA");
        ds.post();
        QVERIFY(ds.value("TEXTO").toString().contains("certifica que ANA MARIA,"));
        QVERIFY(ds.value("DECLARACAO_MATRICULA").toString().contains("o interessado, ANA MARIA, inscrito"));
        ds.close();
        certs.AbrirCertificado();
        QVERIFY(ds.value("TEXTO").toString().contains("certifica que ANA MARIA,"));
        QSqlQuery q = exec(fixture->conn.name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE NOME_INTERESSADO = ?", {"ANA MARIA"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The editing open binds only the campus code; the texts keep the print
    // values of the last full open.
    void editingOpenKeepsLastInputs()
    {
        fixture->addCandidate("100", "ANA");
        CertificateDataset certs(fixture->desk);
        certs.printValues.year = "2011";
        certs.AbrirCertificado();
        certs.dataset().close();
        certs.printValues.year = "2099";
        certs.openForEditing();
        QCOMPARE(certs.dataset().rowCount(), 1);
        QVERIFY(certs.dataset().value("TEXTO").toString().endsWith("realizado em 2011."));
    }
};

QTEST_MAIN(TstCertificates)
#include "tst_certificates.moc"
