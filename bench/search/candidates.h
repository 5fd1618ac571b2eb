#pragma once
// A database of many candidates for the search benchmarks, written by the
// engine itself (one INSERT ... SELECT), so a million rows take seconds. The
// names are built as Brazilian names are, from common first names and
// surnames, accents included, so names repeat as they do in a real office;
// the candidates alternate between the two demo campuses.

#include "connection.h"
#include "dberror.h"
#include "searchindex.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace vellacor::bench {

inline const QStringList firstNames{
    "JOSÉ",   "MARIA",  "ANTÔNIO", "JOÃO",    "ANA",     "FRANCISCO", "CARLOS",  "PAULO",    "PEDRO",    "LUCAS",
    "LUIZ",   "MARCOS", "LUÍS",    "GABRIEL", "RAFAEL",  "FRANCISCA", "DANIEL",  "MARCELO",  "BRUNO",    "EDUARDO",
    "FELIPE", "RAIMUNDO", "RODRIGO", "ANTÔNIA", "ADRIANA", "JULIANA",  "MÁRCIA",  "FERNANDA", "PATRÍCIA", "ALINE"};
inline const QStringList surnames{
    "SILVA",   "SANTOS",   "OLIVEIRA", "SOUZA",   "RODRIGUES", "FERREIRA",   "ALVES",   "PEREIRA",  "LIMA",
    "GOMES",   "COSTA",    "RIBEIRO",  "MARTINS", "CARVALHO",  "ALMEIDA",    "LOPES",   "SOARES",   "FERNANDES",
    "VIEIRA",  "BARBOSA",  "ROCHA",    "DIAS",    "NASCIMENTO", "ANDRADE",   "MOREIRA", "NUNES",    "MARQUES",
    "MACHADO", "MENDES",   "FREITAS",  "CONCEIÇÃO", "ARAÚJO",   "GONÇALVES", "SIMÕES"};

namespace detail {

inline void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(errorText(q) + QStringLiteral("\n") + sql.left(300));
}

// A CASE that picks the n-th of `words` by the integer expression `index`.
inline QString pick(const QStringList &words, const QString &index)
{
    QString out = QStringLiteral("CASE %1").arg(index);
    for (int i = 0; i < words.size(); ++i)
        out += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(words[i]);
    return out + QStringLiteral(" END");
}

} // namespace detail

// Adds `rows` candidates (registration numbers from 100000000000) to the
// database's ENEM_CERTIFICADO, in one transaction, brings them into the
// name index as an import does, and refreshes the planner's figures.
// Returns the seconds the name index took.
inline double addCandidates(const QString &connectionName, int rows)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName);
    const Dialect dialect = Connection::dialectOf(db);
    const bool pg = dialect == Dialect::PostgreSql;
    const QString i = QStringLiteral("n.i");
    const QString name = detail::pick(firstNames, QStringLiteral("%1 % %2").arg(i).arg(firstNames.size())) + " || ' ' || "
                         + detail::pick(surnames, QStringLiteral("(%1 / 30) % %2").arg(i).arg(surnames.size())) + " || ' ' || "
                         + detail::pick(surnames, QStringLiteral("(%1 / 1020) % %2").arg(i).arg(surnames.size()));
    const QString text = pg ? QStringLiteral("CAST(%1 AS VARCHAR)") : QStringLiteral("CAST(%1 AS TEXT)");
    const QString registered = pg ? QStringLiteral("TIMESTAMP '2013-03-01 00:00:00'") : QStringLiteral("'2013-03-01 00:00:00'");
    const QString born = pg ? QStringLiteral("TIMESTAMP '1995-07-15 00:00:00'") : QStringLiteral("'1995-07-15 00:00:00'");
    const QString numbers = pg ? QStringLiteral("SELECT CAST(g AS BIGINT) AS i FROM generate_series(0, %1) g").arg(rows - 1)
                               : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                                "SELECT i FROM s")
                                     .arg(rows - 1);
    const QString sql =
        QStringLiteral(
            "INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, NR_LIVRO, NR_FOLHA, "
            "NR_PASTA, DATA_REG, ANO_1, NOTA_1, ANO_2, NOTA_2, ANO_3, NOTA_3, ANO_4, NOTA_4, ANO_5, NOTA_5, DOCUMENTO, "
            "ORGAOEMISSOR, CIDADENASC, ESTADONASC, DT_NASC, ENDERECO, END_NUMERO, END_BAIRRO, END_CIDADE, "
            "END_CIDADE_UF, END_CEP, NOME_MAE, NOME_PAI, SEXO) "
            "SELECT %1, %2, %3, %4, 1 + n.i % 2, "
            "CASE WHEN n.i % 3 <> 0 THEN %5 END, CASE WHEN n.i % 3 <> 0 THEN %6 END, CASE WHEN n.i % 3 <> 0 THEN %7 END, "
            "CASE WHEN n.i % 3 <> 0 THEN %8 END, "
            "2012, 400.5 + n.i % 500, 2012, 300.25 + n.i % 600, 2012, 600.0, 2012, NULL, 2012, 500.0 + n.i % 400, "
            "'RG' || %9, 'SSP', 'ZELVARIA', 'ZV', %10, 'RUA DAS ACÁCIAS', %11, 'CENTRO', 'ZELVARIA', 'ZV', '70000000', "
            "'MÃE DO CANDIDATO ' || %9, 'PAI DO CANDIDATO ' || %9, CASE WHEN n.i % 2 = 0 THEN 'MASCULINO' ELSE 'FEMININO ' END "
            "FROM (%12) n")
            .arg(text.arg("2010 + n.i % 4"), text.arg("100000000000 + n.i"), name,
                 text.arg("10000000000 + (n.i * 104729) % 89999999999"), text.arg("1 + n.i / 200"),
                 text.arg("1 + n.i % 200"), text.arg("1 + n.i / 1000"), registered, text.arg("n.i"), born,
                 text.arg("n.i % 1000"), numbers);
    if (pg) {
        // A million rows take longer than a statement may; the change
        // history (its triggers) is no part of what the searches measure.
        detail::run(db, QStringLiteral("SET statement_timeout = 0"));
        QSqlQuery(db).exec(QStringLiteral("SET session_replication_role = replica"));  // a superuser's only
    }
    if (!db.transaction())
        throw DbError(failedTransactionText(connectionName));
    detail::run(db, sql);
    QElapsedTimer clock;
    clock.start();
    searchindex::catchUp(connectionName);
    const double indexSeconds = clock.nsecsElapsed() / 1e9;
    if (!db.commit())
        throw DbError(failedTransactionText(connectionName));
    detail::run(db, QStringLiteral("ANALYZE"));
    return indexSeconds;
}

} // namespace vellacor::bench
