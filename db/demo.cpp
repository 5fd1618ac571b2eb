/*
 * Fills the database with sample records: campuses, a certificate text record, yearly notes, a
 * release record and users. seedDemo hands each row to run(), which prepares, binds and executes
 * one statement and throws DbError at the first failure. No transaction is begun here, so rows
 * inserted before a failure remain unless the caller has opened one. The users come from
 * demoUsers(), so code reading that list sees the same accounts that were inserted.
 */
#include "demo.h"

#include "connection.h"

#include "dberror.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vellacor::demo {

namespace {

// Values bind by position, so their order and number must follow the question marks in the
// statement. A failure message carries the statement text on a second line, which tells which
// insert failed.
void run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DbError(failedStatementText(q, db.connectionName()) + "\n" + sql);
    // SQLite has no date type of its own, so a date-time goes in as text there, such as 2013-11-14
    // 00:00:00; other dialects receive the QDateTime itself.
    const bool sqlite = Connection::dialectOf(db) == Dialect::Sqlite;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        // Empty texts are stored as no value, as the data layer does.
        const bool emptyText = v.metaType().id() == QMetaType::QString && v.toString().isEmpty();
        // A null that still carries the string type, so the driver knows a text column is meant.
        if (emptyText)
            q.bindValue(i, QVariant(QMetaType::fromType<QString>()));
        else if (v.metaType().id() == QMetaType::QDateTime && sqlite)
            q.bindValue(i, v.toDateTime().toString("yyyy-MM-dd HH:mm:ss"));  // the form the data layer reads back
        else
            q.bindValue(i, v);
    }
    if (!q.exec())
        throw DbError(failedStatementText(q, db.connectionName()) + "\n" + sql);
}

// For 3 this gives "?, ?, ?"; the join leaves no trailing comma.
QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << "?";
    return marks.join(", ");
}

} // namespace

const QList<DemoUser> &demoUsers()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const QList<DemoUser> users = {
        {1001, "Administradora Demonstração", "A", "A", 1},
        {1002, "Atendente Demonstração", "A", "U", 2},
        {1003, "Servidor Inativo", "I", "A", 1},
    };
    return users;
}

// The handle is a copy that shares the caller's connection. The tables must already exist, and
// nothing checks for earlier rows, so a second run sends the same keys again.
void seedDemo(QSqlDatabase db)
{
    const QString campusColumns =
        "CODUNIDADE, NOME, SIGLA, NOMEUNIDADE, IMPLANTACAO, ENDERECO, COMPLEMENTO, BAIRRO, CIDADE, ESTADO, CEP, "
        "TELEFONE, FAX, URL, NOMEMINISTERIO, NOMESECRETARIA, NOME_DIRETOR_GERAL, PORTARIA_DIRETOR_GERAL, "
        "CARGO_DIRECAO, NOME_COORDENADOR_REG_ACAD, PORTARIA_COORDENADOR_REG_ACAD";
    // The 21 marks must match the columns listed above and the values in each campus row below;
    // adding a column means changing all of them.
    const QString insertCampus =
        QStringLiteral("INSERT INTO DOLM_UNIDADES (%1) VALUES (%2)").arg(campusColumns, placeholders(21));

    // Campus 0 is the one row that carries the ministry and secretariat names; its empty director
    // and coordinator texts are stored as null.
    run(db, insertCampus,
        {0, "Instituto Federal de Educação, Ciência e Tecnologia de Zelvaria", "Reitoria", "Reitoria",
         "Sede", "Avenida Central, 100", "", "Centro", "Zelvaria", "ZV", "70000-000", "(61) 3000-0000",
         "(61) 3000-0001", "www.zelvaria.edu.br", "Ministério da Educação",
         "Secretaria de Educação Profissional e Tecnológica", "", "", "", "", ""});
    // The empty texts here, from the fax to the secretariat name, become null through run().
    run(db, insertCampus,
        {1, "Instituto Federal de Zelvaria - Campus Norte", "Campus Norte", "Campus Norte", "2008",
         "Rua das Acácias, 45", "Bloco B", "Vila Nova", "Zelvaria", "ZV", "70100-000", "(61) 3100-1000",
         "", "", "", "", "Helena Prado Matos", "Portaria nº 210 de 02/02/2012", "Diretora-Geral",
         "Rui Campos Lima", "Portaria nº 33 de 10/03/2012"});
    run(db, insertCampus,
        {2, "Instituto Federal de Zelvaria - Campus Sul", "Campus Sul", "Campus Sul", "2010",
         "Estrada do Vale, 900", "", "Jardim Sul", "Porto Alvo", "ZV", "70200-000", "(61) 3200-2000", "", "",
         "", "", "Marcos Teles Neri", "Portaria nº 211 de 02/02/2012", "Diretor-Geral",
         "Lúcia Farias Dantas", "Portaria nº 34 de 10/03/2012"});

    // Thirteen columns in one row. The names in angle brackets are stored literally, since nothing
    // here replaces them.
    run(db,
        "INSERT INTO ENEM_AREAS_CONHECIMENTO (DES_AREA_1, DES_AREA_2, DES_AREA_3, DES_AREA_4, DES_AREA_5, "
        "REGISTROS, OBSERVACOES, NOME_REITOR, PORTARIA_REITOR, SEXO_REITOR, NOME_REITOR_EXERCICIO, "
        "PORTARIA_REITOR_EXERCICIO, SEXO_REITOR_EXERCICIO) VALUES (" + placeholders(13) + ")",
        {"Ciências da Natureza e suas Tecnologias", "Ciências Humanas e suas Tecnologias",
         "Linguagens, Códigos e suas Tecnologias", "Matemática e suas Tecnologias", "Redação",
         QStringLiteral("Certificado registrado sob o nº <NR_LIVRO>, folha <NR_FOLHA>, pasta <NR_PASTA>, no "
                        "<CAMPUS>, em <DATA_REGISTRO>."),
         "", "Sérgio Almeida Rocha", "Portaria nº 1.234 de 15 de janeiro de 2012, publicada no DOU de 16/01/2012",
         "Masculino", "Beatriz Nunes Calado", "Portaria nº 77 de 03/04/2013", "Feminino"});

    // The year is bound as text, not as a number.
    run(db, "INSERT INTO ENEM_OBSERVACOES (ANO, OBSERVACOES) VALUES (?, ?)",
        {"2012", "Certificação com base nos resultados do ENEM 2012."});
    run(db, "INSERT INTO ENEM_OBSERVACOES (ANO, OBSERVACOES) VALUES (?, ?)",
        {"2013", "Certificação com base nos resultados do ENEM 2013."});

    // The desk's release record: the launcher finds its copy current and hands over.
    const QDateTime releaseDay(QDate(2013, 11, 14), QTime(0, 0));
    // The day is stored at midnight and the hour separately as text. The next insert repeats the
    // same application code, day and hour, so change them together.
    run(db, "INSERT INTO GER_APLICACOES (CODAPLICACAO, EXECUTAVEL, DATA_ATUALIZACAO, TIME_ATUALIZACAO) VALUES (?, ?, ?, ?)",
        {1, "PARDELO.EXE", releaseDay, "08:00"});
    run(db, "INSERT INTO GER_ATUALIZACOES (CODAPLICACAO, DATA_ATUALIZACAO, TIME_ATUALIZACAO, TEXTO_ATUALIZACAO) VALUES (?, ?, ?, ?)",
        {1, releaseDay, "08:00", "Versão de demonstração."});

    // Inserted after the campuses, so each user's campus number already has its row.
    for (const DemoUser &u : demoUsers())
        run(db, "INSERT INTO ENEM_USUARIOS (NUMMATRIC, NOME, SITUACAO, PERFIL, CODUNIDADE) VALUES (?, ?, ?, ?, ?)",
            {u.registration, QString::fromUtf8(u.name), u.situation, u.profile, u.campus});
}

} // namespace vellacor::demo
