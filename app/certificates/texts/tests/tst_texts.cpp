#include "certificatetexts.h"
#include "nameformat.h"

#include <QtTest>

using namespace vellacor;

namespace {

CertificateFacts fullRow()
{
    CertificateFacts row;
    row.name = QStringLiteral("MARIA DAS DORES");
    row.cpf = QStringLiteral("12345678901");
    row.document = QStringLiteral("  1234567 ");
    row.issuer = QStringLiteral("SSP/ZV");
    row.birthCity = QStringLiteral("Zelvaria");
    row.birthState = QStringLiteral("ZV");
    row.sex = QStringLiteral("feminino ");
    row.birthDate = QDate(1995, 3, 7);
    row.completionDate = QDate(2012, 3, 1);
    row.grades[0] = 400;
    row.grades[1] = 399.9;
    row.grades[2] = 650.5;
    row.grades[4] = 500;
    return row;
}

CertificateInputs fullInputs()
{
    PrintValues print;
    print.year = QStringLiteral("2012");
    print.folder = QStringLiteral("12");
    print.book = QStringLiteral("3");
    print.sheet = QStringLiteral("45");
    print.copy = QStringLiteral("2");
    print.registryClerk = QStringLiteral("Ana Servidora");
    print.academicManager = QStringLiteral("Rui Gerente");
    const CampusFacts campus{QStringLiteral("Zelvaria"), QStringLiteral("Instituto Federal de Zelvaria - Campus Norte")};
    InstitutionFacts institution;
    institution.rectorName = QStringLiteral("Sérgio Rocha");
    institution.rectorAct = QStringLiteral("Portaria 1");
    institution.rectorSex = QStringLiteral("Masculino");
    return certificateInputs(print, campus, institution);
}

} // namespace

class TstTexts : public QObject {
    Q_OBJECT
private slots:
    void formatarNome_data();
    void formatarNome();
    void dataExtenso_data();
    void dataExtenso();
    void issueDate_data();
    void issueDate();
    void copyLabel_data();
    void copyLabel();
    void rector_data();
    void rector();
    void results_data();
    void results();
    void cpf_data();
    void cpf();
    void composedTexts_data();
    void composedTexts();
    void composedColumnsInOrder();
};

void TstTexts::formatarNome_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("linking word") << "MARIA DAS DORES" << "Maria das Dores";
    QTest::newRow("blank runs") << "  JOSÉ   DE  SOUZA  " << "José de Souza";
    QTest::newRow("linking word first") << "DA SILVA" << "da Silva";
    QTest::newRow("last word never tested") << "ANA DA" << "Ana Da";
    QTest::newRow("single letter e") << "PEDRO E PAULO" << "Pedro e Paulo";
    QTest::newRow("initial m") << "ANTONIO M SOUZA" << "Antonio m Souza";
    QTest::newRow("other initial") << "ANTONIO J SOUZA" << "Antonio J Souza";
    QTest::newRow("last ii") << "PEDRO II" << "Pedro II";
    QTest::newRow("ii not last") << "PEDRO II NETO" << "Pedro Ii Neto";
    QTest::newRow("iii") << "LUIS III" << "Luis Iii";
    QTest::newRow("apostrophe") << "ANA D'ARC" << "Ana D'Arc";
    QTest::newRow("second apostrophe") << "ANA D'ARC D'ARC" << "Ana D'Arc D'arc";
    QTest::newRow("hyphen") << "JOANA-MARIA" << "Joana-maria";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("accented pairs") << "ÇÃO ÉLIA" << "Ção Élia";
    QTest::newRow("first parenthesis only") << "ANA (MARIA) (JOSÉ)" << "Ana (Maria) (josé)";
    QTest::newRow("controls around, tab inside a word")
        << QStringLiteral("\t\x01" "ANA\tMARIA SOUZA\r\n") << QStringLiteral("Ana\tmaria Souza");
    QTest::newRow("controls after a cut") << QStringLiteral("ANA \tDOS SANTOS") << "Ana dos Santos";
    QTest::newRow("substring of the linking words") << "OS AS SD" << "os as Sd";
    QTest::newRow("digit first") << "JOAO 2O" << "Joao 2o";
}

void TstTexts::formatarNome()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(FormatarNome(input), expected);
}

void TstTexts::dataExtenso_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("march") << QDate(2013, 3, 1) << QStringLiteral("1 de março de 2013");
    QTest::newRow("december") << QDate(2011, 12, 31) << QStringLiteral("31 de dezembro de 2011");
    QTest::newRow("january") << QDate(2000, 1, 9) << QStringLiteral("9 de janeiro de 2000");
    QTest::newRow("missing") << QDate() << QString();
}

void TstTexts::dataExtenso()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(DataExtenso(date), expected);
}

// The issue date box read back as a date: the form DataExtenso writes, or
// dd/MM/yyyy; a misspelt month or an impossible day is no date.
void TstTexts::issueDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");  // invalid: no date
    QTest::newRow("in words") << "20 de março de 2011" << QDate(2011, 3, 20);
    QTest::newRow("first, capital month, extra blanks") << " 1º de  Março de 2013 " << QDate(2013, 3, 1);
    QTest::newRow("dd/MM/yyyy") << "05/05/2014" << QDate(2014, 5, 5);
    QTest::newRow("d/M/yyyy") << "5/5/2014" << QDate(2014, 5, 5);
    QTest::newRow("misspelt month") << "20 de marco de 2011" << QDate();
    QTest::newRow("no such day") << "31 de fevereiro de 2012" << QDate();
    QTest::newRow("two-digit year") << "20/03/11" << QDate();
    QTest::newRow("blank") << "" << QDate();
}

void TstTexts::issueDate()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QCOMPARE(issueDateOf(typed).value_or(QDate()), date);
}

void TstTexts::copyLabel_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "" << "";
    QTest::newRow("blanks") << "   " << "";
    QTest::newRow("first copy") << "1" << "";
    QTest::newRow("first copy with blanks") << " 1 " << "";
    QTest::newRow("second") << "2" << QStringLiteral("2ª via");
    QTest::newRow("trimmed") << " 3 " << QStringLiteral("3ª via");
    QTest::newRow("any text") << "10a" << QStringLiteral("10aª via");
}

void TstTexts::copyLabel()
{
    QFETCH(QString, box);
    QFETCH(QString, expected);
    PrintValues print;
    print.copy = box;
    QCOMPARE(certificateInputs(print, {}, {}).copyLabel, expected);
}

void TstTexts::rector_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("act");
    const int rector = int(RectorChoice::Rector), acting = int(RectorChoice::ActingRector);
    QTest::newRow("rector masculine") << rector << "Masculino" << "Reitor" << "Rector" << "Act R";
    QTest::newRow("rector feminine") << rector << "Feminino" << "Reitora" << "Rector" << "Act R";
    QTest::newRow("rector sex empty") << rector << "" << "Reitora" << "Rector" << "Act R";
    QTest::newRow("rector sex other case") << rector << "masculino" << "Reitora" << "Rector" << "Act R";
    QTest::newRow("acting masculine") << acting << "Masculino" << QStringLiteral("Reitor em Exercício do ZTR")
                                      << "Acting" << "Act A";
    QTest::newRow("acting feminine") << acting << "Feminino" << QStringLiteral("Reitora em Exercício") << "Acting"
                                     << "Act A";
}

void TstTexts::rector()
{
    QFETCH(int, choice);
    QFETCH(QString, sex);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, act);
    PrintValues print;
    print.rector = RectorChoice(choice);
    InstitutionFacts institution{"Rector", "Act R", sex, "Acting", "Act A", sex};
    const CertificateInputs in = certificateInputs(print, {}, institution);
    QCOMPARE(in.rectorTitle, title);
    QCOMPARE(in.rectorName, name);
    QCOMPARE(in.rectorAct, act);

    // No rector data saved yet: empty name and act, feminine title.
    const CertificateInputs none = certificateInputs(print, {}, {});
    QVERIFY(none.rectorName.isEmpty() && none.rectorAct.isEmpty());
    QCOMPARE(none.rectorTitle, choice == int(RectorChoice::Rector) ? QStringLiteral("Reitora") : QStringLiteral("Reitora em Exercício"));
}

void TstTexts::results_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QVariant>("grade");
    QTest::addColumn<QString>("expected");
    const QString pass = QStringLiteral("Aprovado(a)"), fail = QStringLiteral("Reprovado(a)");
    QTest::newRow("area 1 at 400") << 1 << QVariant(400.0) << pass;
    QTest::newRow("area 1 at 399.9") << 1 << QVariant(399.9) << fail;
    QTest::newRow("area 4 at 400") << 4 << QVariant(400.0) << pass;
    QTest::newRow("area 5 at 450") << 5 << QVariant(450.0) << fail;
    QTest::newRow("area 5 at 500") << 5 << QVariant(500.0) << pass;
    QTest::newRow("area 5 at 499.99") << 5 << QVariant(499.99) << fail;
    QTest::newRow("missing") << 2 << QVariant() << fail;
    QTest::newRow("negative") << 3 << QVariant(-500.0) << fail;
}

void TstTexts::results()
{
    QFETCH(int, area);
    QFETCH(QVariant, grade);
    QFETCH(QString, expected);
    QCOMPARE(areaResult(area, grade.isNull() ? std::nullopt : std::optional<double>(grade.toDouble())), expected);
}

void TstTexts::cpf_data()
{
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("eleven digits") << "12345678901" << "123.456.789-01";
    QTest::newRow("missing") << QString() << "..-";
    QTest::newRow("short") << "1234" << "123.4.-";
    QTest::newRow("blanks at the ends") << " 2345678901" << "23.456.789-01";
    QTest::newRow("longer") << "1234567890123" << "123.456.789-01";
}

void TstTexts::cpf()
{
    QFETCH(QString, cpf);
    QFETCH(QString, grouped);
    QCOMPARE(groupedCpf(cpf), grouped);
}

void TstTexts::composedTexts_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("declaracao");
    QTest::addColumn<QString>("verso");
    QTest::addColumn<QString>("matricula");

    QTest::newRow("full row") << true
        << QStringLiteral(
            "O Reitor do Instituto Federal de Zelvaria - Campus Norte, certifica que MARIA DAS DORES, CPF "
            "123.456.789-01, RG 1234567 SSP/ZV, natural de Zelvaria/ZV, nascido(a) em 07/03/1995, concluiu o "
            "Ensino Médio, mediante resultado obtido no Exame Nacional do Ensino Médio (ENEM) realizado em 2012.")
        << QStringLiteral(
            "O Instituto Federal de Zelvaria - Campus Norte, nos termos do disposto nos artigos 37 e 38, § 1°, "
            "II, da Lei n° 9.394, de 20 de dezembro de 1996, na Portaria Normativa MEC n° 10, de 23 de maio de "
            "2012, na Portaria INEP n ° 144, de 24 de maio de 2012 e considerando os resultados obtidos no Exame "
            "Nacional do Ensino Médio - ENEM 2012 bem como o cumprimento dos demais requisitos legais, CERTIFICA "
            "que MARIA DAS DORES, inscrito no Cadastro de Pessoas Físicas do Ministério da Fazenda - CPF/MF sob "
            "o n° 12345678901, concluiu o Ensino Médio e está habilitado para o prosseguimento de seus estudos. ")
        << QStringLiteral(
            "O(A) portador(a) deste concluiu o ensino médio em 01 de março de 2012 fazendo jus ao certificado de "
            "Conclusão do Ensino Médio registrado nesta Instituição Federal de Ensino sob a pasta de nº 12, "
            "livro 3, folha 45, de acordo com o que estabelece a Lei nº 9.394/1996 (art. 4º, I e VII; art. 38), "
            "o Parecer CNE/CEB/ nº 19, de 15 de setembro de 2005, a Portaria Normativa MEC n º 16, de 27 de "
            "julho de 2011, que institui o ENEM e a Resolução nº 15 do ZTR, de 26 de dezembro de 2011, podendo "
            "gozar de todos os direitos, regalias e prerrogativas concedidas por este título pelas leis do país. "
            "Os registros dos certificados serão expedidos pela Coordenação de Registros Acadêmicos e Escolares "
            "do próprio estabelecimento conforme art. 2º, §3º da Lei nº 11.892/2008.")
        << QStringLiteral(
            "Declaramos, para fins de matrícula, que o interessado, MARIA DAS DORES, inscrito no cadastro de "
            "Pessoas Físicas do Ministério da Fazenda - CPF/MF sob o n.° 12345678901, obteve nota de "
            "classificação do ENEM, conforme exigido na Portaria INEP N º 144, de 24 de maio de 2012 e Edital Nº "
            "03, de 24 de maio de 2012 do INEP  e atende às demais exigências constantes da Resolução ZTR N° 02, "
            "de 15 de janeiro de 2013. O Zelvaria, no prazo máximo de sessenta dias, expedirá a certificação de "
            "conclusão do ensino médio do requerente.");

    // Every optional value missing, an untouched year box: each missing
    // value simply leaves its place empty.
    QTest::newRow("nothing known") << false
        << QStringLiteral(
            "O Reitor do , certifica que , CPF ..-, RG  , natural de /, nascido(a) em , concluiu o Ensino Médio, "
            "mediante resultado obtido no Exame Nacional do Ensino Médio (ENEM) realizado em     .")
        << QStringLiteral(
            "O , nos termos do disposto nos artigos 37 e 38, § 1°, II, da Lei n° 9.394, de 20 de dezembro de "
            "1996, na Portaria Normativa MEC n° 10, de 23 de maio de 2012, na Portaria INEP n ° 144, de 24 de "
            "maio de 2012 e considerando os resultados obtidos no Exame Nacional do Ensino Médio - ENEM      bem "
            "como o cumprimento dos demais requisitos legais, CERTIFICA que , inscrito no Cadastro de Pessoas "
            "Físicas do Ministério da Fazenda - CPF/MF sob o n° , concluiu o Ensino Médio e está habilitado para "
            "o prosseguimento de seus estudos. ")
        << QStringLiteral(
            "O(A) portador(a) deste concluiu o ensino médio em  de  de  fazendo jus ao certificado de Conclusão "
            "do Ensino Médio registrado nesta Instituição Federal de Ensino sob a pasta de nº , livro , folha , "
            "de acordo com o que estabelece a Lei nº 9.394/1996 (art. 4º, I e VII; art. 38), o Parecer CNE/CEB/ "
            "nº 19, de 15 de setembro de 2005, a Portaria Normativa MEC n º 16, de 27 de julho de 2011, que "
            "institui o ENEM e a Resolução nº 15 do ZTR, de 26 de dezembro de 2011, podendo gozar de todos os "
            "direitos, regalias e prerrogativas concedidas por este título pelas leis do país. Os registros dos "
            "certificados serão expedidos pela Coordenação de Registros Acadêmicos e Escolares do próprio "
            "estabelecimento conforme art. 2º, §3º da Lei nº 11.892/2008.")
        << QStringLiteral(
            "Declaramos, para fins de matrícula, que o interessado, , inscrito no cadastro de Pessoas Físicas do "
            "Ministério da Fazenda - CPF/MF sob o n.° , obteve nota de classificação do ENEM, conforme exigido "
            "na Portaria INEP N º 144, de 24 de maio de 2012 e Edital Nº 03, de 24 de maio de 2012 do INEP  e "
            "atende às demais exigências constantes da Resolução ZTR N° 02, de 15 de janeiro de 2013. O "
            "Zelvaria, no prazo máximo de sessenta dias, expedirá a certificação de conclusão do ensino médio do "
            "requerente.");
}

void TstTexts::composedTexts()
{
    QFETCH(bool, full);
    QFETCH(QString, texto);
    QFETCH(QString, declaracao);
    QFETCH(QString, verso);
    QFETCH(QString, matricula);
    const CertificateFacts row = full ? fullRow() : CertificateFacts();
    const CertificateInputs in = full ? fullInputs() : certificateInputs(PrintValues(), {}, {});
    QCOMPARE(certificateText(row, in), texto);
    QCOMPARE(proficiencyDeclarationText(row, in), declaracao);
    QCOMPARE(registryBackText(row, in), verso);
    QCOMPARE(enrolmentDeclarationText(row), matricula);
    QCOMPARE(registryFrontText(), QStringLiteral(
            "Examinei e conferi a documentação e os dados necessários à comprovação das notas obtidas no ENEM do "
            "portador do certificado, considerando-o em perfeita ordem e de acordo com as exigências legais, o "
            "qual se encontra arquivado na Coordenação de Registros Acadêmicos e Escolares desta Instituição."));
}

void TstTexts::composedColumnsInOrder()
{
    const QStringList values = composedColumns(fullRow(), fullInputs());
    QCOMPARE(values.size(), composedColumnNames().size());
    QCOMPARE(composedColumnNames().first(), QStringLiteral("DATA_"));
    QCOMPARE(composedColumnNames().last(), QStringLiteral("RESULTADO_5"));
    const auto at = [&](const char *name) { return values.at(composedColumnNames().indexOf(QLatin1String(name))); };
    QCOMPARE(at("DATA_"), QStringLiteral("Zelvaria, 20 de março de 2011"));
    QCOMPARE(at("NOME_REITOR_"), QStringLiteral("Sérgio Rocha"));
    QCOMPARE(at("TIPO_REITOR_"), QStringLiteral("Reitor"));
    QCOMPARE(at("PORTARIA_REITOR_"), QStringLiteral("Portaria 1"));
    QCOMPARE(at("VIA"), QStringLiteral("2ª via"));
    QCOMPARE(at("REGISTRO_NOME_SERVIDOR_"), QStringLiteral("Ana Servidora"));
    QCOMPARE(at("NOME_GERENTE_ACADEMICO_"), QStringLiteral("Rui Gerente"));
    QCOMPARE(at("SEXO_"), QStringLiteral("F"));
    QVERIFY(at("TEXTO").startsWith(QStringLiteral("O Reitor do Instituto Federal de Zelvaria - Campus Norte, "
                                                   "certifica que MARIA DAS DORES, CPF 123.456.789-01,")));
    QVERIFY(at("FRENTE_LIVRO_REGISTRO").startsWith(QStringLiteral("Examinei e conferi a documentação")));
    QCOMPARE(at("RESULTADO_1"), QStringLiteral("Aprovado(a)"));
    QCOMPARE(at("RESULTADO_2"), QStringLiteral("Reprovado(a)"));
    QCOMPARE(at("RESULTADO_4"), QStringLiteral("Reprovado(a)"));
    QCOMPARE(at("RESULTADO_5"), QStringLiteral("Aprovado(a)"));
}

QTEST_APPLESS_MAIN(TstTexts)
#include "tst_texts.moc"
